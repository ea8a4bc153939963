// Fixed-size record blocks carved from large chunks of memory.
//
// Blocks are handed out from chunks that grow in size up to a limit; a freed
// block is reused by the next allocation. Under AddressSanitizer every block
// not handed out is poisoned. Everything is released with the arena or on
// Reset. Single-threaded.
#pragma once

#include <cstddef>
#include <vector>

namespace spisotek {

class TdxRecordArena {
  public:
    TdxRecordArena() = default;
    ~TdxRecordArena();
    TdxRecordArena(const TdxRecordArena&) = delete;
    TdxRecordArena& operator=(const TdxRecordArena&) = delete;

    // Releases every block; blocks from now on have blockSize bytes.
    void Reset(int blockSize);
    // Makes room for count more blocks in one chunk.
    void Reserve(size_t count);
    unsigned char* Allocate();
    void Free(unsigned char* block);
    int BlockSize() const { return blockSize_; }

  private:
    struct Chunk {
        unsigned char* memory;
        size_t bytes;
    };
    void AddChunk(size_t blocks);
    void ReleaseChunks();

    int blockSize_ = 0;
    std::vector<Chunk> chunks_;
    unsigned char* next_ = nullptr;
    unsigned char* end_ = nullptr;
    std::vector<unsigned char*> freeList_;
    size_t nextChunkBlocks_ = 0;
};

}  // namespace spisotek
