/*
 * Checks over real pipes how LineReader splits bytes into lines and how LineWriter behaves with
 * several threads and with a broken pipe. read_all() returns only at the end of input, so the
 * write end must be closed before or while it runs. Input larger than a pipe may hold therefore
 * needs a thread on the other side.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "rpc/line_io.hpp"

namespace zymc::rpc {
namespace {

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  // A descriptor of -1 counts as closed already, so a test may close an end early without it being
  // closed twice.
  ~Pipe() {
    close_write();
    if (fds[0] >= 0) ::close(fds[0]);
  }
  void close_write() {
    if (fds[1] >= 0) ::close(fds[1]);
    fds[1] = -1;
  }
};

std::vector<std::string> read_all(int fd) {
  LineReader reader(fd);
  std::vector<std::string> lines;
  while (auto line = reader.read_line()) lines.push_back(*line);
  return lines;
}

TEST(LineReader, SplitsLinesDropsCarriageReturnsAndKeepsAnUnterminatedLastLine) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // A carriage return is dropped only right before a line feed; the one inside "one\rtwo" stays.
  const std::vector<Case> cases = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"\n\nx\n", {"", "", "x"}},
      {"one\rtwo\n", {"one\rtwo"}},
  };
  for (const auto& c : cases) {
    Pipe p;
    ASSERT_EQ(::write(p.fds[1], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    p.close_write();
    EXPECT_EQ(read_all(p.fds[0]), c.lines) << c.bytes;
  }
}

TEST(LineReader, ReadsALineLongerThanOneChunk) {
  Pipe p;
  const std::string big(200000, 'x');
  // 200000 bytes may not fit in the pipe, so writing them before reading could block for ever.
  std::thread writer([&] {
    const std::string data = big + "\nend\n";
    std::size_t done = 0;
    while (done < data.size()) done += static_cast<std::size_t>(::write(p.fds[1], data.data() + done, data.size() - done));
    p.close_write();
  });
  const auto lines = read_all(p.fds[0]);
  writer.join();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], big);
  EXPECT_EQ(lines[1], "end");
}

TEST(LineWriter, ConcurrentWritersNeverInterleaveLines) {
  Pipe p;
  std::vector<std::string> lines;
  // Reading starts first because 80 lines of 10001 bytes would fill the pipe and stall the
  // writers.
  std::thread reader([&] { lines = read_all(p.fds[0]); });
  {
    LineWriter out(p.fds[1]);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
      writers.emplace_back([&out, t] {
        const std::string line(10000, static_cast<char>('a' + t));
        for (int i = 0; i < 20; ++i) EXPECT_TRUE(out.write_line(line));
      });
    }
    for (auto& w : writers) w.join();
  }
  p.close_write();
  reader.join();
  ASSERT_EQ(lines.size(), 80u);
  for (const auto& line : lines) {
    ASSERT_EQ(line.size(), 10000u);
    // Each thread writes its own letter, so a second letter in a line means two writes were mixed.
    EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos);
  }
}

TEST(LineWriter, AFailedWriteIsReportedAndLaterLinesAreDropped) {
  Pipe p;
  ::close(p.fds[0]);
  p.fds[0] = -1;
  // Otherwise writing to a pipe without a reader would end the process by signal before write
  // could fail.
  signal(SIGPIPE, SIG_IGN);
  LineWriter out(p.fds[1]);
  EXPECT_FALSE(out.write_line("lost"));
  EXPECT_FALSE(out.write_line("also lost"));
}

}  // namespace
}  // namespace zymc::rpc
