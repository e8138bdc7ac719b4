#pragma once
// Texts of the service's exceptions and of its error codes.
//
// An Orbis exception carries no text of its own: the fields it holds (error
// codes, parameters, contacts with their messaging permits) are read by the
// code that catches it and never reach a log through its text. Its stream
// operator (declared by the generated code and defined here) writes the
// class name only, and ExceptionText gives the Thrift base's default text.

#include "qbclient/api/orbis/Errors_types.h"

#include <cstdint>
#include <exception>
#include <string>

// The text to log for any exception: "Default TException." for the four
// Orbis exceptions, what() for everything else.
std::string ExceptionText(const std::exception& failure);

// The name of an Orbis error code, "UNKNOWN" (1) to
// "BUSINESS_SECURITY_LOGIN_REQUIRED" (20); any other value as its decimal
// number.
std::string OrbisErrorCodeName(int32_t code);

// "BAD_ADDRESS" (0), "DUPLICATE_CONTACT" (1), "NO_CONNECTION" (2); any other
// value as "type: " and its number.
std::string InvalidContactReasonName(int32_t reason);
