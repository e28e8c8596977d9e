#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/MeshFileOptions.h"

namespace quadmesh::writers {

// Compresses blocks of bytes on worker threads, one a core, while the caller
// goes on producing the next ones. The compressed blocks come back on the
// caller's thread in the order the blocks were given, through each block's
// `deliver`. At most a few blocks a worker are in flight, so memory stays
// bounded however much passes through. A block that fails on a worker (memory
// refused) reaches the caller as the exception, when that block's turn comes.
class BlockCompressor {
 public:
  using Delivery = std::function<void(std::string_view compressed)>;

  // `compression` is kZlib (a zlib stream, as vtkZLibDataCompressor reads it)
  // or kLz4 (a raw LZ4 block, as vtkLZ4DataCompressor reads it).
  // Starts up to `workers` threads: fewer where the system refuses more (a
  // thread's stack is address space too), OutOfMemory where it refuses all.
  BlockCompressor(Compression compression, unsigned workers);
  ~BlockCompressor();
  BlockCompressor(const BlockCompressor&) = delete;
  BlockCompressor& operator=(const BlockCompressor&) = delete;

  // What a block holds, for the choice of deflate library.
  enum class Content {
    kGeneral,
    // An arithmetic sequence such as the cells' offsets: libdeflate's match
    // finder compresses it to only half of what zlib's fastest level reaches.
    kArithmetic,
  };

  // Takes the block's bytes (leaving `block` an empty buffer to refill) and
  // queues it. May deliver earlier blocks first, to make room.
  void Submit(std::string& block, Delivery* deliver, Content content);
  // Delivers every block submitted. Throws what a worker met on a block.
  void Drain();

 private:
  struct Job {
    std::string input;
    std::string output;
    Delivery* deliver = nullptr;
    Content content = Content::kGeneral;
    bool done = false;
    std::exception_ptr failure;  // set by the worker, thrown on the caller's thread
  };

  void Work();
  void Compress(Job& job, void* state) const;
  void CompressOrKeepFailure(Job& job, void* state) const noexcept;
  void DeliverOldest(std::unique_lock<std::mutex>& lock);

  Compression compression_;
  std::vector<Job> ring_;
  // Blocks counted since the start; block n sits in ring_[n % ring_.size()].
  std::uint64_t submitted_ = 0;
  std::uint64_t claimed_ = 0;  // taken by a worker
  std::uint64_t delivered_ = 0;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable job_done_;
  std::vector<std::thread> workers_;
};

}  // namespace quadmesh::writers
