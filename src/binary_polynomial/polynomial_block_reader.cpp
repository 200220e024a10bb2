// Chunked reading of a polynomial file's coefficient block, raw or zlib.
#include "binary_polynomial/polynomial_block_reader.h"

#include <algorithm>
#include <climits>
#include <string>

#include "binary_polynomial/polynomial_file.h"
#include "support/error_helpers.h"

namespace oxa {
namespace {

constexpr const char* kOperation = "ReadCompressed";
// Stored zlib bytes are taken from the file in chunks of at most this size.
constexpr size_t kChunkBytes = 64 * 1024;

}  // namespace

PolynomialBlockReader::PolynomialBlockReader(std::ifstream& in, uint64_t expected)
    : in_(in), expected_(expected) {
  // The length field is signed; its negation is taken in 64 bits so that
  // INT32_MIN reads as 2^31 rather than overflowing.
  const int32_t length = static_cast<int32_t>(ReadInt(in));
  const uint64_t remaining = util::RemainingBytes(in);
  if (length <= 0) {
    const uint64_t raw_bytes = static_cast<uint64_t>(-static_cast<int64_t>(length));
    if (raw_bytes != expected_) FailSize(raw_bytes);
    if (raw_bytes > remaining) util::RuntimeError("Underflow", kOperation);
    return;
  }
  stored_left_ = static_cast<uint64_t>(length);
  if (stored_left_ > remaining) util::RuntimeError("Underflow", kOperation);
  const int code = inflateInit(&stream_);
  if (code != Z_OK) FailZlib(code);
  compressed_ = true;
}

PolynomialBlockReader::~PolynomialBlockReader() {
  if (compressed_) inflateEnd(&stream_);
}

void PolynomialBlockReader::Read(void* dest, size_t size) {
  if (size == 0) return;
  if (size > expected_ - delivered_) {
    util::LogicError("Read past the end of the coefficient block.", kOperation);
  }
  if (compressed_) {
    Inflate(dest, size);
  } else {
    ReadRaw(dest, size);
  }
  delivered_ += size;
}

void PolynomialBlockReader::ReadRaw(void* dest, size_t size) {
  in_.read(static_cast<char*>(dest), static_cast<std::streamsize>(size));
  if (static_cast<size_t>(in_.gcount()) != size) util::RuntimeError("Underflow", kOperation);
}

void PolynomialBlockReader::Inflate(void* dest, size_t size) {
  auto* out = static_cast<unsigned char*>(dest);
  size_t left = size;
  while (left > 0) {
    // The stream ended before the contents did.
    if (stream_ended_) FailSize(stream_.total_out);
    Refill();
    const uInt room = static_cast<uInt>(std::min<size_t>(left, UINT_MAX));
    stream_.next_out = out;
    stream_.avail_out = room;
    const int code = inflate(&stream_, Z_NO_FLUSH);
    const size_t produced = room - stream_.avail_out;
    out += produced;
    left -= produced;
    if (code == Z_STREAM_END) {
      stream_ended_ = true;
    } else if (code == Z_BUF_ERROR) {
      // No progress with room to spare: the stored stream stops short.
      FailZlib(Z_DATA_ERROR);
    } else if (code != Z_OK) {
      FailZlib(code == Z_NEED_DICT ? Z_DATA_ERROR : code);
    }
  }
}

void PolynomialBlockReader::Finish() {
  if (!compressed_ || stream_ended_) return;
  // The contents are complete; the stream must end here, with its check value,
  // and produce nothing more.
  for (;;) {
    Refill();
    unsigned char probe = 0;
    stream_.next_out = &probe;
    stream_.avail_out = 1;
    const int code = inflate(&stream_, Z_NO_FLUSH);
    if (stream_.avail_out == 0 || code == Z_BUF_ERROR) FailZlib(Z_BUF_ERROR);
    if (code == Z_STREAM_END) break;
    if (code != Z_OK) FailZlib(code == Z_NEED_DICT ? Z_DATA_ERROR : code);
  }
  stream_ended_ = true;
}

void PolynomialBlockReader::Refill() {
  if (stream_.avail_in > 0 || stored_left_ == 0) return;
  const size_t count = static_cast<size_t>(std::min<uint64_t>(stored_left_, kChunkBytes));
  chunk_.resize(count);
  in_.read(reinterpret_cast<char*>(chunk_.data()), static_cast<std::streamsize>(count));
  if (static_cast<size_t>(in_.gcount()) != count) util::RuntimeError("Underflow", kOperation);
  stored_left_ -= count;
  stream_.next_in = chunk_.data();
  stream_.avail_in = static_cast<uInt>(count);
}

void PolynomialBlockReader::FailZlib(int code) const {
  util::RuntimeError("Failed to decompress data (ZLib err: " + std::to_string(code) + ")",
                     kOperation);
}

void PolynomialBlockReader::FailSize(uint64_t received) const {
  util::RuntimeError("Expected " + std::to_string(expected_) + " bytes but received " +
                         std::to_string(received) + " instead!\n",
                     kOperation);
}

}  // namespace oxa
