#pragma once
// The small sample and type helpers every filter of the library shares.

#include "platform/Media.h"

namespace qbaudio {

// Asks `allocator` for one buffer of `size` bytes aligned to `alignment`;
// E_FAIL when it grants less.
HRESULT SetAllocatorProperties(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, LONG alignment, LONG size);
// An empty delivery buffer of `pin` (no times, no flags).
HRESULT GetOutputSample(CBaseOutputPin* pin, CComPtr<IMediaSample>& sample);
HRESULT GetSampleBuffer(IMediaSample* sample, BYTE** buffer, LONG* size);
HRESULT GetSampleData(IMediaSample* sample, BYTE** data, LONG* length);
HRESULT GetSampleTimes(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* stop);
// Data, length, times and flags of `input` into `output`.
HRESULT CopySample(IMediaSample* input, IMediaSample* output);

// The GetMediaType rules of the output pins: position 0 gives `offered`.
HRESULT OfferOneType(int position, CMediaType* type, const CMediaType& offered);
// Major type, subtype and format type equal, else E_INVALIDARG.
HRESULT MatchType(const CMediaType* type, REFGUID major, REFGUID sub, REFGUID format);

// An audio type of the library's own subtypes: format tag `tag`, mono at
// `rate`, block alignment 2, 16 bits, extra size 18 (no extra bytes follow).
CMediaType MakeCodedAudioType(REFGUID subtype, DWORD rate, WORD tag = 0);
// What the writers offer downstream: a stream type without a format block.
CMediaType MakeStreamType(REFGUID subtype);

}  // namespace qbaudio
