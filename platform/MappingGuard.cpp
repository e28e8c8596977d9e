#include "platform/MappingGuard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>

namespace quadmesh {
namespace {

struct Slot {
  std::atomic<std::uintptr_t> begin{0};  // 0: free
  std::atomic<std::size_t> size{0};
  std::atomic<bool> damaged{false};
};

std::array<Slot, 32> slots;
std::mutex slots_mutex;  // Watch and Forget only; the handler reads without it
struct sigaction previous_action {};
std::once_flag handler_installed;

std::uintptr_t PageSize() {
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

// Runs in the signal handler: only async-signal-safe calls (mmap is a plain
// system call). The faulting read is retried on return and now finds zeros.
void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Slot& slot : slots) {
    const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const std::size_t size = slot.size.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address - begin >= size) continue;
    const std::uintptr_t first = begin / PageSize() * PageSize();
    const std::size_t length = (begin + size + PageSize() - 1) / PageSize() * PageSize() - first;
    void* zeros = ::mmap(reinterpret_cast<void*>(first), length, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) break;
    slot.damaged.store(true);
    return;
  }
  // Not ours: whoever handled bus errors before (or the default) takes the retry.
  ::sigaction(SIGBUS, &previous_action, nullptr);
  (void)signal;
  (void)context;
}

void InstallHandler() {
  PageSize();  // computed here, not first in the handler
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previous_action);
}

}  // namespace

int MappingGuard::Watch(const std::uint8_t* begin, std::size_t size) {
  std::call_once(handler_installed, InstallHandler);
  const std::lock_guard lock(slots_mutex);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].begin.load() != 0) continue;
    slots[i].damaged.store(false);
    slots[i].size.store(size);
    slots[i].begin.store(reinterpret_cast<std::uintptr_t>(begin), std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void MappingGuard::Forget(int slot) {
  if (slot < 0) return;
  const std::lock_guard lock(slots_mutex);
  slots[static_cast<std::size_t>(slot)].begin.store(0);
}

bool MappingGuard::Damaged(int slot) {
  return slot >= 0 && slots[static_cast<std::size_t>(slot)].damaged.load();
}

}  // namespace quadmesh
