#include "qbclient/api/values/OrbisExceptions.h"

#include <array>
#include <utility>

std::string ExceptionText(const std::exception& failure)
{
    using namespace quillbox::orbis;
    if (dynamic_cast<const OrbisUserException*>(&failure) || dynamic_cast<const OrbisSystemException*>(&failure) ||
        dynamic_cast<const OrbisNotFoundException*>(&failure) ||
        dynamic_cast<const OrbisInvalidContactsException*>(&failure)) {
        return "Default TException.";
    }
    return failure.what();
}

std::string OrbisErrorCodeName(int32_t code)
{
    static constexpr std::array<std::pair<int32_t, const char*>, 20> kNames = {{
        {1, "UNKNOWN"},
        {2, "BAD_DATA_FORMAT"},
        {3, "PERMISSION_DENIED"},
        {4, "INTERNAL_ERROR"},
        {5, "DATA_REQUIRED"},
        {6, "LIMIT_REACHED"},
        {7, "QUOTA_REACHED"},
        {8, "INVALID_AUTH"},
        {9, "AUTH_EXPIRED"},
        {10, "DATA_CONFLICT"},
        {11, "QBML_VALIDATION"},
        {12, "SHARD_UNAVAILABLE"},
        {13, "LEN_TOO_SHORT"},
        {14, "LEN_TOO_LONG"},
        {15, "TOO_FEW"},
        {16, "TOO_MANY"},
        {17, "UNSUPPORTED_OPERATION"},
        {18, "TAKEN_DOWN"},
        {19, "RATE_LIMIT_REACHED"},
        {20, "BUSINESS_SECURITY_LOGIN_REQUIRED"},
    }};
    for (const auto& [value, name] : kNames) {
        if (value == code) {
            return name;
        }
    }
    return std::to_string(code);
}

std::string InvalidContactReasonName(int32_t reason)
{
    switch (reason) {
    case 0:
        return "BAD_ADDRESS";
    case 1:
        return "DUPLICATE_CONTACT";
    case 2:
        return "NO_CONNECTION";
    default:
        return "type: " + std::to_string(reason);
    }
}
