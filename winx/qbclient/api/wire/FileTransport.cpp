#include "qbclient/api/wire/FileTransport.h"

#include "qbclient/core/files/File.h"

#include <thrift/transport/TTransportException.h>

namespace Orbis {

using apache::thrift::transport::TTransportException;

bool TFileTransport::isOpen() const
{
    return m_file && m_file->IsOpen();
}

void TFileTransport::open()
{
    if (!isOpen())
        throw TTransportException(TTransportException::NOT_OPEN, "Cannot open TFileTransport.");
}

uint32_t TFileTransport::read(uint8_t* data, uint32_t length)
{
    DWORD read = 0;
    if (!isOpen() || !m_file->Read(data, length, &read))
        throw TTransportException(TTransportException::NOT_OPEN, "TFileTransport cannot read.");
    return read;
}

void TFileTransport::write(const uint8_t* data, uint32_t length)
{
    DWORD written = 0;
    if (!isOpen() || !m_file->Write(data, length, &written) || written != length)
        throw TTransportException(TTransportException::NOT_OPEN, "TFileTransport cannot write.");
}

void TFileTransport::flush()
{
    if (!isOpen() || !m_file->Flush())
        throw TTransportException(TTransportException::NOT_OPEN, "TFileTransport cannot flush.");
}

std::uint64_t TFileTransport::RemainingInputBytes() const
{
    ULONGLONG size = 0;
    ULONGLONG position = 0;
    if (!isOpen() || !m_file->GetSize64(size) || !m_file->Tell64(position) || position > size)
        return 0;
    return size - position;
}

}  // namespace Orbis
