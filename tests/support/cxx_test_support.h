// Helpers of the tests of the C++ layers (keldi.hpp and what is built on it).
#pragma once

#include <gtest/gtest.h>

#include <system_error>

#include "keldi.hpp"

namespace keldi_test {

// Runs f and returns the keldi::status of the std::system_error it throws;
// a failure of the test when it throws nothing or an error of another
// category.
template <class F>
keldi::status thrown(F&& f) {
    try {
        f();
    } catch (const std::system_error& e) {
        EXPECT_EQ(&e.code().category(), &keldi::status_category());
        return static_cast<keldi::status>(e.code().value());
    }
    ADD_FAILURE() << "no exception";
    return keldi::status::ok;
}

}  // namespace keldi_test
