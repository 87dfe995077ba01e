#include "cuSlotPool.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include <sys/mman.h>

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace {
constexpr std::size_t PointerBytes = sizeof(void *);
constexpr std::size_t RoundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }
constexpr std::uintptr_t BlockBytes = TSlotPool::BlockBytes;
static_assert((BlockBytes & (BlockBytes - 1)) == 0, "the block size is a power of two");

// A mapped block: BlockBytes aligned to its size, so that a slot's block is found from the slot's address
// alone. An aligned allocation from the general allocator would keep its bookkeeping in the page before the
// block, one more resident page per block.
void *MapBlock() {
  const std::uintptr_t span = 2 * BlockBytes;
  void *area = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED)
    throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(area);
  const std::uintptr_t block = (start + BlockBytes - 1) & ~(BlockBytes - 1);
  if (block > start)
    ::munmap(area, block - start);
  if (start + span > block + BlockBytes)
    ::munmap(reinterpret_cast<void *>(block + BlockBytes), start + span - (block + BlockBytes));
  return reinterpret_cast<void *>(block);
}

// Mapped blocks given back by the pools, kept mapped for the next block any pool needs. Their pages go to
// the kernel lazily (MADV_FREE): it takes them when it runs short of memory, and until then a document built
// after a freed one (a note read again) writes into them without a page fault for each page. At most
// KeptBlockCount are kept (64 MB of address space); beyond, blocks are unmapped.
class TKeptBlocks {
public:
  static constexpr std::size_t KeptBlockCount = 1024;

  // A kept block, or null.
  void *Take() {
    const std::lock_guard lock(FMutex);
    return FCount ? FBlocks[--FCount] : nullptr;
  }
  // Keeps `block` when there is room and the kernel takes its pages lazily; false otherwise.
  bool Keep(void *block) {
    const std::lock_guard lock(FMutex);
    if (FCount == KeptBlockCount || ::madvise(block, BlockBytes, MADV_FREE) != 0)
      return false;
    FBlocks[FCount++] = block;
    return true;
  }

private:
  std::mutex FMutex;
  // Not linked through the blocks themselves: a block's pages may come back zeroed.
  void *FBlocks[KeptBlockCount] = {};
  std::size_t FCount = 0;
};

TKeptBlocks &KeptBlocks() {
  static TKeptBlocks *const kept = new TKeptBlocks;  // never destroyed: pools outlive static destruction
  return *kept;
}

void *TakeBlock() {
  if (void *block = KeptBlocks().Take())
    return block;
  return MapBlock();
}

void UnmapBlock(void *block) {
  if (!KeptBlocks().Keep(block))
    ::munmap(block, BlockBytes);
}
}  // namespace

// The head of a block; its slots follow from FirstSlot on.
struct TSlotPool::TBlock {
  explicit TBlock(TSlotPool &owner) : Owner(owner) {}
  TSlotPool &Owner;                             // the pool that carved the block
  TBlock *Previous = nullptr, *Next = nullptr;  // among the open blocks
  char *Released = nullptr;                     // released slots' objects, each holding the next
  char *Fresh = nullptr;                        // the first slot never handed out since the block was reset
  char *SlotsEnd = nullptr;                     // the end of the last whole slot
  std::size_t Used = 0;

  static constexpr std::size_t FirstSlot() { return RoundUp(sizeof(TBlock), alignof(std::max_align_t)); }
  char *Slots() { return reinterpret_cast<char *>(this) + FirstSlot(); }
  bool HasRoom() const { return Released || Fresh != SlotsEnd; }
};

class TSlotPool::TGuard {
public:
  explicit TGuard(std::atomic_flag &lock) : FLock(lock) {
    while (FLock.test_and_set(std::memory_order_acquire))
      std::this_thread::yield();
  }
  ~TGuard() { FLock.clear(std::memory_order_release); }
  TGuard(const TGuard &) = delete;
  TGuard &operator=(const TGuard &) = delete;

private:
  std::atomic_flag &FLock;
};

TSlotPool::TSlotPool(std::size_t objectSize, TSlotBlocks blocks)
    : FBlockKind(blocks), FObjectSize(RoundUp(objectSize < PointerBytes ? PointerBytes : objectSize, PointerBytes)),
      FStride(blocks == TSlotBlocks::Heap ? PointerBytes + FObjectSize : FObjectSize), FSlotsPerBlock((BlockBytes - TBlock::FirstSlot()) / FStride) {
  if (FSlotsPerBlock == 0)
    throw std::bad_alloc();
}

TSlotPool::~TSlotPool() {
  if (FSpare) {
    ASAN_UNPOISON_MEMORY_REGION(FSpare, BlockBytes);
    FreeBlock(FSpare);
  }
}

std::size_t TSlotPool::SlotsInUse() const {
  TGuard guard(FLock);
  return FInUse;
}

std::size_t TSlotPool::BlocksHeld() const {
  TGuard guard(FLock);
  return FBlocks;
}

TSlotPool::TBlock *TSlotPool::NewBlock() {
  TBlock *block = new (FBlockKind == TSlotBlocks::Mapped ? TakeBlock() : ::operator new(BlockBytes)) TBlock(*this);
  ++FBlocks;
  ResetBlock(block);
  return block;
}

void TSlotPool::FreeBlock(TBlock *block) {
  block->~TBlock();
  if (FBlockKind == TSlotBlocks::Mapped)
    UnmapBlock(block);
  else
    ::operator delete(block);
}

void TSlotPool::ResetBlock(TBlock *block) {
  block->Released = nullptr;
  block->Fresh = block->Slots();
  block->SlotsEnd = block->Slots() + FSlotsPerBlock * FStride;
  block->Used = 0;
  ASAN_POISON_MEMORY_REGION(block->Slots(), BlockBytes - TBlock::FirstSlot());
}

void TSlotPool::Open(TBlock *block) {
  block->Previous = nullptr;
  block->Next = FOpen;
  if (FOpen)
    FOpen->Previous = block;
  FOpen = block;
}

void TSlotPool::Close(TBlock *block) {
  if (block->Previous)
    block->Previous->Next = block->Next;
  else
    FOpen = block->Next;
  if (block->Next)
    block->Next->Previous = block->Previous;
  block->Previous = block->Next = nullptr;
}

void TSlotPool::Retire(TBlock *block) {
  if (!FSpare) {
    // Reset, so that the next objects are carved in order from its start.
    ResetBlock(block);
    FSpare = block;
    return;
  }
  --FBlocks;
  ASAN_UNPOISON_MEMORY_REGION(block, BlockBytes);
  FreeBlock(block);
}

void *TSlotPool::Allocate() {
  TGuard guard(FLock);
  TBlock *block = FOpen;
  if (!block) {
    block = FSpare ? std::exchange(FSpare, nullptr) : NewBlock();
    Open(block);
  }
  char *object;
  if (block->Released) {
    object = block->Released;
    ASAN_UNPOISON_MEMORY_REGION(object, FObjectSize);
    block->Released = *reinterpret_cast<char **>(object);
  } else {
    char *slot = block->Fresh;
    block->Fresh += FStride;
    ASAN_UNPOISON_MEMORY_REGION(slot, FStride);
    object = slot;
    if (FBlockKind == TSlotBlocks::Heap) {
      *reinterpret_cast<TBlock **>(slot) = block;
      object += PointerBytes;
    }
  }
  ++block->Used;
  ++FInUse;
  if (!block->HasRoom())
    Close(block);
  return object;
}

void TSlotPool::Release(void *slot) {
  if (!slot)
    return;
  char *object = static_cast<char *>(slot);
  // The slot's block stays while the slot is in use, and its owner never changes.
  TBlock *block = FBlockKind == TSlotBlocks::Heap
                     ? *reinterpret_cast<TBlock **>(object - PointerBytes)
                     : reinterpret_cast<TBlock *>(reinterpret_cast<std::uintptr_t>(object) & ~(BlockBytes - 1));
  if (&block->Owner != this) {
    block->Owner.Release(slot);
    return;
  }
  TGuard guard(FLock);
  const bool wasFull = !block->HasRoom();
  *reinterpret_cast<char **>(object) = block->Released;
  block->Released = object;
  ASAN_POISON_MEMORY_REGION(object, FObjectSize);
  --block->Used;
  --FInUse;
  if (block->Used == 0) {
    if (!wasFull)
      Close(block);
    Retire(block);
  } else if (wasFull) {
    Open(block);
  }
}
