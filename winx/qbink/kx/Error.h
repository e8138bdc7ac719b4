#pragma once
// The ink library's last error: how its operations say why they failed.
//
// Operations answer false, -1 or null; at the point of failure they also
// record the calling thread's last error as a facility, a code and a text.
// The record is never cleared by success: it describes the most recent
// failure on the thread. Each thread has its own (kept in a thread slot);
// the facility registry is process-wide and locked.

#include <cstdint>
#include <string>

namespace kx {

struct Error {
    int32_t facility = 0;  // id of the facility's registered name
    int32_t code = 0;
    std::string message;
};

// The facilities the library raises under.
inline constexpr char kCoreFacility[] = "KX::Core";     // out of memory: code 1
inline constexpr char kIoFacility[] = "KX::IO";         // stream errors
inline constexpr char kInkIoFacility[] = "InkIOError";  // ink documents and imports

// Codes of "InkIOError", one scheme for every ink reader and importer.
namespace InkIoCode {
inline constexpr int32_t Unknown = 0;
inline constexpr int32_t ReadFailure = 1;
inline constexpr int32_t NotFound = 2;
inline constexpr int32_t Truncated = 3;
inline constexpr int32_t Version = 4;
inline constexpr int32_t Encoding = 5;
inline constexpr int32_t InvalidData = 6;
inline constexpr int32_t Integrity = 7;
}  // namespace InkIoCode

// Registers a facility name and gives its id, the 1-based position in the
// order of registration; a name already registered keeps its id. The name is
// copied. Safe against concurrent first uses.
int32_t registerName(const char* name);
// The same for a name that lives as long as the process: only the pointer
// is kept.
int32_t registerStaticName(const char* name);
// The registered name of an id; null for 0 and unknown ids.
const char* nameOf(int32_t id);
// The id of one of the library's facilities (registered on first use).
int32_t facilityId(const char* staticName);

// Makes a new record the calling thread's last error and releases the one
// before. When the record cannot be made nothing changes.
void raise(int32_t facility, int32_t code, const char* message);
// raise() under a facility given by name.
void raiseIn(const char* staticFacility, int32_t code, const char* message);
// Makes the shared "out of memory" record ("KX::Core", 1) the last error;
// it needs no allocation once made.
void raiseOutOfMemory();
// The calling thread's last error, or null when it has none.
const Error* lastError();

}  // namespace kx
