#include "writers/BlockCompressor.h"

#include <libdeflate.h>
#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <system_error>

#include "platform/OutOfMemory.h"

namespace quadmesh::writers {

namespace {

constexpr std::size_t kJobsPerWorker = 4;
// libdeflate's level 2 compresses the points and the connectivity within 2 % of
// its level 6 at half the time; with the offsets through zlib the file stays
// smaller than VTK's own writer makes it at its default level (bench/README.md).
constexpr int kDeflateLevel = 2;
constexpr int kZlibArithmeticLevel = 1;
constexpr int kLz4Acceleration = 1;  // as vtkLZ4DataCompressor's default

// Each worker's own compressor state (libdeflate's is not shared between threads).
struct WorkerState {
  explicit WorkerState(Compression compression)
      : deflate(compression == Compression::kZlib ? libdeflate_alloc_compressor(kDeflateLevel)
                                                  : nullptr) {}
  ~WorkerState() {
    if (deflate != nullptr) libdeflate_free_compressor(deflate);
  }
  WorkerState(const WorkerState&) = delete;
  WorkerState& operator=(const WorkerState&) = delete;
  libdeflate_compressor* deflate;
};

}  // namespace

BlockCompressor::BlockCompressor(Compression compression, unsigned workers)
    : compression_(compression), ring_(kJobsPerWorker * std::max(workers, 1u)) {
  workers_.reserve(std::max(workers, 1u));
  for (unsigned i = 0; i < std::max(workers, 1u); ++i) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error& error) {
      if (workers_.empty())
        throw OutOfMemory("Cannot start a thread to compress the mesh: " + error.code().message());
      break;  // the threads started do the work
    }
  }
}

BlockCompressor::~BlockCompressor() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void BlockCompressor::Submit(std::string& block, Delivery* deliver, Content content) {
  std::unique_lock lock(mutex_);
  if (submitted_ - delivered_ == ring_.size()) DeliverOldest(lock);
  Job& job = ring_[submitted_ % ring_.size()];
  job.input.swap(block);  // the caller refills the job's previous buffer
  block.clear();
  job.deliver = deliver;
  job.content = content;
  job.done = false;
  ++submitted_;
  lock.unlock();
  work_ready_.notify_one();
}

void BlockCompressor::Drain() {
  std::unique_lock lock(mutex_);
  while (delivered_ < submitted_) DeliverOldest(lock);
}

// Waits for the oldest block, then hands it over without the lock held, so the
// workers go on meanwhile.
void BlockCompressor::DeliverOldest(std::unique_lock<std::mutex>& lock) {
  Job& job = ring_[delivered_ % ring_.size()];
  job_done_.wait(lock, [&] { return job.done; });
  lock.unlock();
  if (job.failure) {
    lock.lock();
    ++delivered_;  // the block is given up; the caller stops here
    std::rethrow_exception(job.failure);
  }
  (*job.deliver)(job.output);
  lock.lock();
  ++delivered_;
}

void BlockCompressor::Work() {
  WorkerState state(compression_);
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [&] { return stopping_ || claimed_ < submitted_; });
    if (stopping_) return;
    Job& job = ring_[claimed_ % ring_.size()];
    ++claimed_;
    lock.unlock();
    CompressOrKeepFailure(job, &state);
    lock.lock();
    job.done = true;
    job_done_.notify_all();
  }
}

// Nothing may leave a worker's thread (that would end the process): a failure
// waits in the job for the caller.
void BlockCompressor::CompressOrKeepFailure(Job& job, void* state) const noexcept {
  job.failure = nullptr;
  try {
    Compress(job, state);
    return;
  } catch (const OutOfMemory&) {
    job.failure = std::current_exception();
  } catch (const std::bad_alloc&) {
    job.failure = std::make_exception_ptr(
        OutOfMemory("No memory for a thread compressing the mesh's blocks"));
  } catch (...) {
    job.failure = std::current_exception();
  }
  job.output = std::string();
}

void BlockCompressor::Compress(Job& job, void* state) const {
  const auto& input = job.input;
  bool failed = false;
  if (compression_ == Compression::kZlib && job.content == Content::kArithmetic) {
    uLongf size = compressBound(static_cast<uLong>(input.size()));
    job.output.resize(size);
    failed = compress2(reinterpret_cast<Bytef*>(job.output.data()), &size,
                       reinterpret_cast<const Bytef*>(input.data()),
                       static_cast<uLong>(input.size()), kZlibArithmeticLevel) != Z_OK;
    job.output.resize(failed ? 0 : size);
  } else if (compression_ == Compression::kZlib) {
    auto* deflate = static_cast<WorkerState*>(state)->deflate;
    if (deflate == nullptr) throw OutOfMemory("Cannot make a compressor for the mesh's blocks");
    job.output.resize(libdeflate_zlib_compress_bound(deflate, input.size()));
    const std::size_t size = libdeflate_zlib_compress(deflate, input.data(), input.size(),
                                                      job.output.data(), job.output.size());
    failed = size == 0;
    job.output.resize(size);
  } else {
    job.output.resize(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(input.size()))));
    const int size =
        LZ4_compress_fast(input.data(), job.output.data(), static_cast<int>(input.size()),
                          static_cast<int>(job.output.size()), kLz4Acceleration);
    failed = size <= 0;
    job.output.resize(static_cast<std::size_t>(std::max(size, 0)));
  }
  // zlib's only failure with room enough for its output is memory it could not get.
  if (failed) throw OutOfMemory("Cannot compress a block of the mesh");
}

}  // namespace quadmesh::writers
