// Register map and plain read-back registers of the simulated board.
#include "zorsim/registers.h"

#include <algorithm>

namespace zorsim {

// Routes register accesses of a simulated board by address. RegisterMap finds the region that
// covers the address and asks its block whether the register exists before it reads or writes
// there; the block gets the full address, not an offset. StorageBlock is the plain kind, which
// gives back the last value written. A missing register reads as 0 and swallows writes.
StorageBlock::StorageBlock(std::initializer_list<Register> registers) {
  for (const Register &r : registers) values_[r.address] = r.value;
}

// Registers lie four bytes apart: first 0x100 with count 3 makes 0x100, 0x104 and 0x108.
StorageBlock::StorageBlock(std::uint32_t first, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) values_[first + 4 * i] = 0;
}

std::uint32_t StorageBlock::Read(std::uint32_t address) {
  auto it = values_.find(address);
  return it == values_.end() ? 0 : it->second;
}

void StorageBlock::Write(std::uint32_t address, std::uint32_t value) {
  auto it = values_.find(address);
  // A write does not create a register; the set is fixed at construction.
  if (it != values_.end()) it->second = value;
}

void RegisterMap::Attach(std::uint32_t base, std::uint32_t size, std::shared_ptr<RegisterBlock> block) {
  // Attaching again with the same base and size replaces the old block.
  std::erase_if(regions_, [&](const Region &r) { return r.base == base && r.size == size; });
  // Newest first, so a block attached over part of an older one wins there.
  regions_.insert(regions_.begin(), Region{base, size, std::move(block)});
}

RegisterBlock *RegisterMap::Find(std::uint32_t address) const {
  for (const Region &r : regions_)
    if (address >= r.base && address - r.base < r.size) return r.block.get();
  return nullptr;
}

bool RegisterMap::Has(std::uint32_t address) const {
  RegisterBlock *block = Find(address);
  return block != nullptr && block->Has(address);
}

std::uint32_t RegisterMap::Read(std::uint32_t address) {
  RegisterBlock *block = Find(address);
  return block != nullptr && block->Has(address) ? block->Read(address) : 0;
}

void RegisterMap::Write(std::uint32_t address, std::uint32_t value) {
  RegisterBlock *block = Find(address);
  if (block != nullptr && block->Has(address)) block->Write(address, value);
}

}  // namespace zorsim
