// PolynomialBlockReader: reads the coefficient block of a polynomial file chunk
// by chunk, so that a load can inflate straight into its own rows instead of
// holding the stored stream and the whole triangle at once.
//
// The constructor reads the signed length field and checks it against the
// expected content size and against the bytes that the file still holds, before
// anything is allocated; Read then hands out the contents in stored order and
// Finish checks that they end exactly at the expected size. Every failure is a
// std::runtime_error "<message> in ReadCompressed".
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <vector>

namespace oxa {

class PolynomialBlockReader {
 public:
  PolynomialBlockReader(std::ifstream& in, uint64_t expected);
  ~PolynomialBlockReader();
  PolynomialBlockReader(const PolynomialBlockReader&) = delete;
  PolynomialBlockReader& operator=(const PolynomialBlockReader&) = delete;

  // Fills dest with the next size bytes of the contents.
  void Read(void* dest, size_t size);
  // Checks that the contents hold no more than what was read, and exactly the
  // expected size.
  void Finish();

 private:
  void ReadRaw(void* dest, size_t size);
  void Inflate(void* dest, size_t size);
  // Reads the next chunk of the stored zlib stream when the last one is used up.
  void Refill();
  [[noreturn]] void FailZlib(int code) const;
  [[noreturn]] void FailSize(uint64_t received) const;

  std::ifstream& in_;
  const uint64_t expected_;
  uint64_t delivered_ = 0;
  bool compressed_ = false;
  uint64_t stored_left_ = 0;  // bytes of the zlib stream not yet taken from the file
  std::vector<unsigned char> chunk_;
  z_stream stream_{};
  bool stream_ended_ = false;
};

}  // namespace oxa
