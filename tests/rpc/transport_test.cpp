// Both framings: lines, and Content-Length frames with malformed, missing and huge headers
// and bodies (more cases of header reading in header_framing_test); the serialised writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "rpc/transport.hpp"
#include "support/test_support.hpp"

namespace zymc::rpc {
namespace {

using testing::Pipe;

// Input handed out in the given pieces, one piece per read at most, so that a test decides
// where reads end; after the pieces, the end of input.
struct Pieces {
  std::vector<std::string> pieces;
  std::size_t next = 0;
  std::size_t offset = 0;
  std::uint64_t delivered = 0;

  ReadBytes input() {
    return [this](char* buffer, std::size_t size) -> std::ptrdiff_t {
      while (next < pieces.size() && offset == pieces[next].size()) {
        ++next;
        offset = 0;
      }
      if (next == pieces.size()) return 0;
      const std::size_t n = std::min(size, pieces[next].size() - offset);
      pieces[next].copy(buffer, n, offset);
      offset += n;
      delivered += n;
      return static_cast<std::ptrdiff_t>(n);
    };
  }
};

std::vector<std::string> read_all(std::vector<std::string> pieces, Framing framing) {
  Pieces source{std::move(pieces)};
  MessageReader reader(source.input(), framing);
  std::vector<std::string> out;
  while (auto m = reader.next()) {
    out.push_back(std::holds_alternative<std::string>(*m) ? std::get<std::string>(*m)
                                                          : "skip: " + std::get<SkippedFrame>(*m).reason);
  }
  return out;
}

std::string frame(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(LineFraming, SplitsLinesDropsCarriageReturnsAndKeepsAnUnterminatedLastLine) {
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {{""}, {}},
      {{"a\nb\n"}, {"a", "b"}},
      {{"a\r\nb"}, {"a", "b"}},
      {{"\n\nx\n"}, {"", "", "x"}},
      {{"one\rtwo\n"}, {"one\rtwo"}},
      {{"sp", "lit\nx", "y\n"}, {"split", "xy"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all(c.pieces, Framing::Line), c.lines) << c.pieces.front();
}

TEST(LineFraming, ReadsALineLongerThanOneChunk) {
  Pipe p;
  const std::string big(200000, 'x');
  std::thread writer([&] {
    const std::string data = big + "\nend\n";
    std::size_t done = 0;
    while (done < data.size())
      done += static_cast<std::size_t>(::write(p.fds[1], data.data() + done, data.size() - done));
    p.close_write();
  });
  MessageReader reader(fd_input(p.fds[0]), Framing::Line);
  std::vector<std::string> lines;
  while (auto line = reader.next()) lines.push_back(std::get<std::string>(*line));
  writer.join();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], big);
  EXPECT_EQ(lines[1], "end");
}

// What header framing makes of inputs the frame reader tests do not cover: a body of any
// bytes, the reasons given for skipped frames, and a body without a line break in a frame
// with no usable length, which must not eat the next frame.
TEST(HeaderFraming, SkippedFramesSayWhyAndTheNextFrameIsRead) {
  const std::string a = R"({"id":1})";
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> read;
  };
  const std::vector<Case> cases = {
      {"an empty body", {frame("") + frame(a)}, {"", a}},
      {"a body with line breaks and a NUL", {frame(std::string("a\r\n\0b", 5)) + frame(a)}, {std::string("a\r\n\0b", 5), a}},
      {"missing Content-Length, body without a line break",
       {"Content-Type: x\r\n\r\n{\"lost\":1}" + frame(a)},
       {"skip: no Content-Length header", a}},
      {"Content-Length not a number",
       {"Content-Length: 12x\r\n\r\n{}" + frame(a)},
       {"skip: a Content-Length that is not a number", a}},
      {"Content-Length beyond 64 bits",
       {"Content-Length: 99999999999999999999\r\n\r\n{}" + frame(a)},
       {"skip: a Content-Length that is not a number", a}},
      {"a header line without ':'", {"Content-Length: 2\r\ngarbage\r\n\r\n{}" + frame(a)},
       {"skip: a header line without ':'", a}},
      {"header-only end of input", {frame(a) + "Content-Length: 8\r\n"}, {a, "skip: the input ended inside a frame's headers"}},
      {"end of input inside a body", {frame(a) + "Content-Length: 9\r\n\r\n{}"},
       {a, "skip: the input ended inside a frame's body"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all(c.pieces, Framing::Header), c.read) << c.name;
}

TEST(HeaderFraming, OversizedFramesAndHeaderLinesArePassedOverWithoutKeepingThem) {
  const std::string a = R"({"id":1})";
  // A frame of 64 MiB + 1 bytes, handed over in 1 MiB pieces: skipped as it is read.
  const std::size_t huge = kMaxFrameBody + 1;
  std::vector<std::string> pieces = {"Content-Length: " + std::to_string(huge) + "\r\n\r\n"};
  const std::string mib(1 << 20, 'x');
  for (std::size_t left = huge; left > 0;) {
    const std::size_t n = std::min(left, mib.size());
    pieces.push_back(mib.substr(0, n));
    left -= n;
  }
  pieces.push_back(frame(a));
  // A header line too long to be one, in a frame that has a length.
  pieces.push_back("Content-Length: 2\r\n" + std::string(kMaxHeaderLine * 3, 'h') + "\r\n\r\n{}" + frame(a));
  EXPECT_EQ(read_all(std::move(pieces), Framing::Header),
            (std::vector<std::string>{"skip: a Content-Length of 67108865 bytes, more than the 67108864 a frame may hold", a,
                                      "skip: a header line longer than 8192 bytes", a}));
}

TEST(MessageWriter, FramesEachMessage) {
  std::string out;
  MessageWriter lines([&](std::string_view bytes) { return out.append(bytes), true; }, Framing::Line);
  EXPECT_TRUE(lines.write("{}"));
  EXPECT_EQ(out, "{}\n");
  out.clear();
  MessageWriter headers([&](std::string_view bytes) { return out.append(bytes), true; }, Framing::Header);
  EXPECT_TRUE(headers.write("{\"a\":\"\xC3\xA9\"}"));
  EXPECT_EQ(out, "Content-Length: 10\r\n\r\n{\"a\":\"\xC3\xA9\"}");
}

TEST(MessageWriter, ConcurrentWritersNeverInterleaveMessages) {
  for (const Framing framing : {Framing::Line, Framing::Header}) {
    Pipe p;
    std::vector<std::string> messages;
    std::thread reader([&] {
      MessageReader in(fd_input(p.fds[0]), framing);
      while (auto m = in.next()) messages.push_back(std::get<std::string>(*m));
    });
    {
      MessageWriter out(fd_output(p.fds[1]), framing);
      std::vector<std::thread> writers;
      for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&out, t] {
          const std::string message(10000, static_cast<char>('a' + t));
          for (int i = 0; i < 20; ++i) EXPECT_TRUE(out.write(message));
        });
      }
      for (auto& w : writers) w.join();
    }
    p.close_write();
    reader.join();
    ASSERT_EQ(messages.size(), 80u);
    for (const auto& m : messages) {
      ASSERT_EQ(m.size(), 10000u);
      EXPECT_EQ(m.find_first_not_of(m[0]), std::string::npos);
    }
  }
}

TEST(MessageWriter, AFailedWriteIsReportedAndLaterMessagesAreDropped) {
  Pipe p;
  p.close_read();
  std::signal(SIGPIPE, SIG_IGN);
  MessageWriter out(fd_output(p.fds[1]), Framing::Line);
  EXPECT_FALSE(out.write("lost"));
  EXPECT_FALSE(out.write("also lost"));
}

}  // namespace
}  // namespace zymc::rpc
