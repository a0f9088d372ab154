#pragma once
// What a user reads when the database engine fails: one plain Dutch text per
// engine error code, naming the table and saying what the user can do. All
// the texts live in engine_messages.cc, so they can be read and reviewed in
// one place.
//
// The engine's own messages stay as they are (English, with the file and
// the details), for lossdb and for whoever looks into a fault; only what the
// window shows goes through UserMessage. A failure the engine did not give
// one of these codes (the data layer's own Dutch messages, an input error)
// keeps its own text.
#include <exception>
#include <string>

namespace store {

// The text to show for error: the Dutch text of its engine error code when it
// is a base::DbError with a code known here, its own message otherwise.
std::string UserMessage(const std::exception& error);

// The table a DbError's message names ("Verliezen.db" for the table, its
// .PX, .XG0, .YG0 or lock file alike); "" when it names none.
std::string TableNamed(const std::string& engine_message);

}  // namespace store
