#pragma once

#include <stdexcept>
#include <string>

namespace tabuscan {

// Every failure of the tool is an Error carrying the text the user is shown.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A refusal by the query component itself, e.g. a change it cannot make while open.
class DatabaseError : public Error {
public:
    using Error::Error;
};

// A statement that ran out of its time, by the driver's clock or the tool's.
class Timeout : public Error {
public:
    using Error::Error;
};

// The user asked the search to stop. Not a failure of the statement it ended:
// it leaves the probe guard and ends the whole run.
class Interrupted : public Error {
public:
    Interrupted() : Error("Interrupted") {}
};

} // namespace tabuscan
