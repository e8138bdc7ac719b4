#pragma once
// Writes 32-bit 0x00RRGGBB pixels as an 8-bit palette PNG: a quantiser of
// 4096 colour bins (the top four bits of each channel) keeps the 256 most
// used bins as the palette and merges every other bin into the nearest
// entry, so ink pages (paper, grid and a few pens) come out exact.
//
// The stream is borrowed. One thread per writer.

#include "qbink/io/Stream.h"

#include <cstdint>

namespace kx::ink {

class PngWriter {
public:
    explicit PngWriter(io::Stream& out) : m_out(&out) {}
    virtual ~PngWriter() = default;
    // False when the image cannot be written (reported by libpng on
    // standard error) or the stream refuses the bytes.
    virtual bool Write(const uint32_t* pixels, int32_t width, int32_t height) = 0;

protected:
    io::Stream* m_out;
};

class Png8Writer final : public PngWriter {
public:
    using PngWriter::PngWriter;
    bool Write(const uint32_t* pixels, int32_t width, int32_t height) override;
};

}  // namespace kx::ink
