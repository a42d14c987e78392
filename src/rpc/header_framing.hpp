// Header framing over file descriptors: the transport's reader and writer set to
// Content-Length frames, as the language server speaks them.
#pragma once

#include "rpc/transport.hpp"

namespace zymc::rpc {

class HeaderFrameReader : public MessageReader {
 public:
  explicit HeaderFrameReader(int fd) : MessageReader(fd_input(fd), Framing::Header) {}
  explicit HeaderFrameReader(ReadBytes input, std::size_t max_body = kMaxFrameBody)
      : MessageReader(std::move(input), Framing::Header, max_body) {}
};

class HeaderFrameWriter : public MessageWriter {
 public:
  explicit HeaderFrameWriter(int fd) : MessageWriter(fd_output(fd), Framing::Header) {}
};

}  // namespace zymc::rpc
