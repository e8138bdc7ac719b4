#pragma once
// Images of the program: loading named image data into bitmaps, re-encoding
// as JPEG, finding encoders by MIME type, and tinting whole images or the
// frames of image strips.
//
// Images are decoded through a GDI+ bitmap (platform/GdiImage.h) made from
// a memory stream, and handed to drawing code as a 32-bit CImage whose
// pixels are straight (not premultiplied) blue, green, red and alpha bytes.

#include "platform/Gdi.h"
#include "platform/Com.h"
#include "platform/Types.h"

#include <memory>
#include <utility>
#include <vector>

// Destroys the image's bitmap, then loads the named data (LoadResourceData,
// ResourceData.h) and decodes them into it: the image takes the decoded
// size and pixels and is marked as having an alpha channel when the data
// had one. False (and no bitmap) when any step fails.
bool LoadImageResource(CImage& image, const char16_t* name, bool mayReadFiles = false,
                       bool relativeToProgram = true);

// Destroys the image's bitmap and decodes the rest of the stream into it,
// as LoadImageResource does with named data. False (and no bitmap) when
// the stream is null or does not decode.
bool LoadImageFromStream(CImage& image, IStream* stream);

// The named data (relative to the program's folder) decoded as a GDI+
// bitmap that the caller owns; null when they cannot be loaded or decoded.
std::unique_ptr<Gdiplus::Bitmap> LoadBitmapResource(const char16_t* name, bool mayReadFiles = false);

// The class id of the first image encoder whose MIME type is exactly the
// given text ("image/png", "image/jpeg", "image/bmp").
bool GetEncoderClsid(const char16_t* mimeType, CLSID& clsid);

// Decodes the rest of `input` and writes it to `output` as a JPEG of
// quality 80; true when it was written.
bool ConvertImageStreamToJpeg(IStream* input, IStream* output);

// Colours the image: with `sourceColour` CLR_INVALID (all ones) every
// pixel takes `newColour` and keeps its alpha; otherwise only pixels of
// exactly `sourceColour` change. The image is marked as having an alpha
// channel afterwards. False for an image without bitmap.
bool TintImage(COLORREF sourceColour, CImage& image, COLORREF newColour);

// (frame index, colour) pairs for TintImageFrames.
using CImageTintList = std::vector<std::pair<int, COLORREF>>;

// Tints single frames of an image strip: frames lie side by side when the
// image is wider than high, else one above the other, each the width (or
// height) divided by `frameCount`; a remainder stays untouched. Pairs whose
// frame lies outside the strip are skipped. False for an empty list, a
// frame count below 1 or an image without bitmap.
bool TintImageFrames(COLORREF sourceColour, CImage& image, int frameCount, const CImageTintList& tints);
