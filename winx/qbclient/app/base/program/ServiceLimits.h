#pragma once
// Limits of the service interface that the application base needs before
// the service API is there: the device texts sent to the service are cut to
// them. The service API's generated constants carry the same values.

inline constexpr int LIMIT_DEVICE_IDENTIFIER_LENGTH_MAX = 32;
inline constexpr int LIMIT_DEVICE_DESCRIPTION_LENGTH_MAX = 64;
