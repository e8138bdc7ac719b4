#include "qbclient/core/crypto/RandomBytes.h"

#include <openssl/rand.h>

#include <climits>

bool GenerateRandomBytes(BYTE* bytes, std::size_t count)
{
    while (count > 0) {
        const int chunk = count > INT_MAX ? INT_MAX : static_cast<int>(count);
        if (RAND_bytes(bytes, chunk) != 1)
            return false;
        bytes += chunk;
        count -= static_cast<std::size_t>(chunk);
    }
    return true;
}
