#pragma once
// Orbis::TFileTransport: a Thrift transport over an open file, by which the
// sync chunk caches and the e-mail note outbox keep service structures in
// the service's own encoding. The file is not owned: its user opens,
// positions, closes and deletes it. Every file error is a
// TTransportException of type NOT_OPEN with a fixed message.
//
// Not Thrift's class of the same name (an event-log format of its own):
// this one reads and writes the file's bytes as they are. It tells the
// bounded protocol how many bytes remain after the file position.

#include "qbclient/api/wire/RemainingInput.h"

#include <thrift/transport/TVirtualTransport.h>

#include <cstdint>

class CFile;

namespace Orbis {

class TFileTransport
    : public apache::thrift::transport::TVirtualTransport<TFileTransport>,
      public IRemainingInput {
public:
    explicit TFileTransport(CFile* file) : m_file(file) {}

    bool isOpen() const override;
    // "Cannot open TFileTransport." when the file is not open.
    void open() override;
    // "TFileTransport cannot read." on failure.
    uint32_t read(uint8_t* data, uint32_t length);
    // "TFileTransport cannot write." on a failed or short write.
    void write(const uint8_t* data, uint32_t length);
    // "TFileTransport cannot flush." on failure.
    void flush() override;

    std::uint64_t RemainingInputBytes() const override;

private:
    CFile* m_file;
};

}  // namespace Orbis
