#pragma once
// What a transport tells the Orbis protocol about the reply it is reading:
// how many bytes of it are left. The protocol checks every length and count
// it reads against this number before it allocates anything, so a reply that
// claims more than it carries fails at once instead of exhausting memory.

#include <cstdint>

class IRemainingInput {
public:
    virtual ~IRemainingInput() = default;

    // Bytes of the current reply that have not been read yet.
    virtual std::uint64_t RemainingInputBytes() const = 0;
};
