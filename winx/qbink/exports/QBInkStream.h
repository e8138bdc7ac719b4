#pragma once
// CQBInkStream: the caller's EDITSTREAM record as a kx::io::Stream. Each
// read or write is exactly one call of the caller's callback; a non-zero
// answer is kept in the record's error field and the operation gives -1.

#include "platform/EditStream.h"
#include "qbink/io/Stream.h"

class CQBInkStream final : public kx::io::Stream {
public:
    explicit CQBInkStream(EDITSTREAM* record) : m_record(record) {}
    bool reset() override { return true; }
    int32_t read(void* buffer, int32_t count) override { return Call(buffer, count); }
    int32_t write(const void* buffer, int32_t count) override { return Call(const_cast<void*>(buffer), count); }

private:
    int32_t Call(void* buffer, int32_t count);

    EDITSTREAM* m_record;
};
