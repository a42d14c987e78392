/*
 * Feeds byte strings to HeaderFrameReader in chosen pieces and checks which bodies come out, then
 * checks the bytes HeaderFrameWriter puts on a pipe. frame() builds a well-formed frame, and
 * read_frames() plays a list of reads to a fresh reader until the input ends. Skipped frames
 * become the word "skip" in the result, so a bad frame that swallowed its good neighbour would
 * show up as a missing entry.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "rpc/header_framing.hpp"

namespace zymc::rpc {
namespace {

// The length counts bytes, not characters: a body of one two-byte UTF-8 letter gives
// Content-Length: 2.
std::string frame(const std::string& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

// What a reader makes of an input handed over in the given reads: bodies as they are,
// skipped frames as "skip".
std::vector<std::string> read_frames(const std::vector<std::string>& reads, std::size_t max_body = kMaxFrameBody) {
  std::size_t next = 0;
  HeaderFrameReader reader(
      [&](char* buffer, std::size_t size) -> ssize_t {
        // Zero stands for the end of input, and since next stays at the end, further calls give
        // zero again.
        if (next == reads.size()) return 0;
        const std::string& chunk = reads[next++];
        // A chunk is copied whole, so each read listed in a test has to fit in the space the
        // reader offers.
        EXPECT_LE(chunk.size(), size);
        std::memcpy(buffer, chunk.data(), chunk.size());
        return static_cast<ssize_t>(chunk.size());
      },
      max_body);
  std::vector<std::string> out;
  while (auto r = reader.next()) {
    out.push_back(std::holds_alternative<std::string>(*r) ? std::get<std::string>(*r) : "skip");
  }
  return out;
}

TEST(HeaderFrameReader, ReadsFramesHoweverTheInputIsCut) {
  const std::string a = frame(R"({"id":1})");
  // The line breaks here are JSON escapes, a backslash and a letter each, not raw bytes. The body
  // has 16 characters but 17 bytes, so a reader counting characters would stop one byte short.
  const std::string b = frame("{\"text\":\"\xC3\xA9\\r\\n\"}");
  struct Case {
    std::string name;
    std::vector<std::string> reads;
  };
  const std::vector<Case> cases = {
      {"two frames in one read", {a + b}},
      {"a frame split inside its header", {a.substr(0, 7), a.substr(7) + b}},
      {"a frame split inside its body", {a + b.substr(0, b.size() - 3), b.substr(b.size() - 3)}},
      {"one byte at a time",
       [&] {
         std::vector<std::string> bytes;
         // Cuts the input after every byte, so even the blank line that ends a header is spread
         // over four reads.
         for (char c : a + b) bytes.emplace_back(1, c);
         return bytes;
       }()},
      {"Content-Type and any case", {"content-length: 8\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n"
                                     R"({"id":1})" + b}},
      {"bare line feeds and blank lines between frames", {"\r\n\nContent-Length: 8\n\n{\"id\":1}\r\n" + b}},
  };
  for (const Case& c : cases) {
    const auto frames = read_frames(c.reads);
    ASSERT_EQ(frames.size(), 2u) << c.name;
    EXPECT_EQ(frames[0], R"({"id":1})") << c.name;
    EXPECT_EQ(frames[1], "{\"text\":\"\xC3\xA9\\r\\n\"}") << c.name;
  }
}

// A bad frame is passed over and the next good one is read.
TEST(HeaderFrameReader, SkipsBadFramesAndCarriesOn) {
  const std::string good = frame(R"({"ok":true})");
  struct Case {
    std::string name;
    std::string bad;
  };
  // Each bad frame must give exactly one skip. Where it has no usable length, the reader has to
  // find the next header by itself, although the lost body runs straight into it with no line
  // break.
  const std::vector<Case> cases = {
      {"no Content-Length", "Content-Type: x\r\n\r\n{\"lost\":1}"},
      {"Content-Length not a number", "Content-Length: ten\r\n\r\n{\"lost\":1}"},
      {"negative Content-Length", "Content-Length: -5\r\n\r\n{\"lost\":1}"},
      {"digits and garbage", "Content-Length: 12abc\r\n\r\n{\"lost\":1}"},
      {"absurdly many digits", "Content-Length: 99999999999999999999999\r\n\r\n{}"},
      {"a header line without a colon", "Content-Length: 2\r\ngarbage\r\n\r\n{}"},
      {"a header line longer than the limit", "Content-Length: 2\r\nX: " + std::string(20000, 'x') + "\r\n\r\n{}"},
      {"no header at all", "just text\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_frames({c.bad + good}), (std::vector<std::string>{"skip", R"({"ok":true})"})) << c.name;
  }
}

// A body larger than the bound is passed over by its length, never held.
TEST(HeaderFrameReader, PassesOverAHugeBodyByItsLength) {
  const std::string huge(100, 'x');
  // The header takes 23 bytes, so the first read of 50 ends 27 bytes into the body. The other 73
  // must still be discarded from the second read before the next frame begins.
  const std::string input = "Content-Length: 100\r\n\r\n" + huge + frame("{}");
  EXPECT_EQ(read_frames({input.substr(0, 50), input.substr(50)}, 64), (std::vector<std::string>{"skip", "{}"}));
  // The real bound: 64 MiB and one byte is refused before any of the body is read.
  EXPECT_EQ(read_frames({"Content-Length: 67108865\r\n\r\n"}), std::vector<std::string>{"skip"});
}

// An input that ends between frames just ends; one that ends inside a header or a body first
// reports a single skipped frame.
TEST(HeaderFrameReader, InputEndingInsideAFrame) {
  EXPECT_EQ(read_frames({}), std::vector<std::string>{});
  EXPECT_EQ(read_frames({"Content-Length: 10\r\n\r\n{}"}), std::vector<std::string>{"skip"});
  EXPECT_EQ(read_frames({"Content-Length: 10\r\n"}), std::vector<std::string>{"skip"});
}

TEST(HeaderFrameWriter, WritesOneFramePerBody) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    HeaderFrameWriter writer(fds[1]);
    EXPECT_TRUE(writer.write(R"({"a":1})"));
    EXPECT_TRUE(writer.write("\xC3\xA9"));
  }
  ::close(fds[1]);
  // The write end is closed by now, so the loop below stops at a read of zero instead of blocking.
  // Both frames are short enough to wait in the pipe.
  std::string got;
  char buffer[256];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  // The second frame follows the first body directly, with no separator.
  EXPECT_EQ(got, "Content-Length: 7\r\n\r\n{\"a\":1}Content-Length: 2\r\n\r\n\xC3\xA9");
}

}  // namespace
}  // namespace zymc::rpc
