#pragma once
// Test helper: what a generated client's call made of a reply: a result, one
// of the three service exceptions, or the missing-result failure.

#include "qbclient/api/orbis/Errors_types.h"

#include <thrift/TApplicationException.h>

#include <functional>

namespace orbis_test {

enum class Outcome { Returned, User, System, NotFound, UnknownResult };

inline Outcome OutcomeOf(const std::function<void()>& call)
{
    try {
        call();
        return Outcome::Returned;
    } catch (const quillbox::orbis::OrbisUserException&) {
        return Outcome::User;
    } catch (const quillbox::orbis::OrbisSystemException&) {
        return Outcome::System;
    } catch (const quillbox::orbis::OrbisNotFoundException&) {
        return Outcome::NotFound;
    } catch (const apache::thrift::TApplicationException& failure) {
        if (failure.getType() == apache::thrift::TApplicationException::MISSING_RESULT)
            return Outcome::UnknownResult;
        throw;
    }
}

}  // namespace orbis_test
