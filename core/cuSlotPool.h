// Memory for very many small objects of one size: the knots and parameters of large trees.
//
// Slots are carved from blocks of 64 KB. Each block keeps its own list of released slots and the count of
// its slots in use, and goes back to the general allocator as soon as its last slot is released (one empty
// block is kept, so that a count hovering at a block boundary does not allocate a block each time). So a
// tree of a million knots costs no general-allocator bookkeeping per object, a tree built after a freed one
// lies in the same few blocks in the order it is built, and freeing a large tree returns its memory.
//
// Blocks come in two kinds (TSlotBlocks). Heap blocks come from the general allocator, and a slot is a pointer
// to its block followed by the object: quick to take and give back for trees that are built and freed
// again and again. Mapped blocks are mapped from the system aligned to their size, and a slot is just the
// object, its block being its address rounded down: the least memory for records that live as long as a
// document. A mapped block given back stays mapped for the next block any pool needs, its pages lent back to
// the kernel until then, so a document built after a freed one takes few page faults. A released slot holds
// the next released one.
// One lock guards a pool, so objects may be made and freed on any thread; a slot released through another
// pool of the program with the same kind of blocks goes back to the pool that handed it out. In the address-sanitizer build
// released and never used slots are poisoned, so that a stale pointer into the pool is reported.
#pragma once

#include <atomic>
#include <cstddef>

// True in the address-sanitizer build. The sanitizer must see every object on its own to report leaks and
// stale pointers, so classes that would allocate from a pool use the general allocator there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool AddressSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool AddressSanitizerBuild = true;
#else
inline constexpr bool AddressSanitizerBuild = false;
#endif
#else
inline constexpr bool AddressSanitizerBuild = false;
#endif

enum class TSlotBlocks { Heap, Mapped };

class TSlotPool {
public:
  static constexpr std::size_t BlockBytes = 64 * 1024;

  // Slots for objects of `objectSize` bytes (rounded up to whole pointers), aligned like pointers.
  explicit TSlotPool(std::size_t objectSize, TSlotBlocks blocks = TSlotBlocks::Heap);
  // Call only when no slot is in use any more; frees the kept empty block.
  ~TSlotPool();
  TSlotPool(const TSlotPool &) = delete;
  TSlotPool &operator=(const TSlotPool &) = delete;

  // A slot of the pool's object size; raises std::bad_alloc when no block can be had.
  void *Allocate();
  // `slot` came from Allocate of this pool or of another one with the same kind of blocks that is still
  // alive, and is no longer used;
  // it goes back to the pool it came from.
  void Release(void *slot);

  // Slots handed out and not yet released.
  std::size_t SlotsInUse() const;
  // Blocks the pool holds, the kept empty one included.
  std::size_t BlocksHeld() const;
  // How many slots one block holds.
  std::size_t SlotsPerBlock() const { return FSlotsPerBlock; }

private:
  struct TBlock;
  class TGuard;

  TBlock *NewBlock();
  void FreeBlock(TBlock *block);
  void ResetBlock(TBlock *block);
  void Retire(TBlock *block);
  void Open(TBlock *block);
  void Close(TBlock *block);

  const TSlotBlocks FBlockKind;
  const std::size_t FObjectSize;
  const std::size_t FStride;
  const std::size_t FSlotsPerBlock;
  mutable std::atomic_flag FLock;
  TBlock *FOpen = nullptr;   // blocks with room, the one to use first at the head
  TBlock *FSpare = nullptr;  // the kept empty block, in none of the lists
  std::size_t FInUse = 0;
  std::size_t FBlocks = 0;
};
