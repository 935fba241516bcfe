#pragma once
// How a capture lies in a row of the table sends: the columns in the order of the statements below.
#include <chrono>
#include <cstdint>
#include <string>

#include "core/history/Sqlite.h"
#include "core/request/SendCapture.h"

namespace quillmox::history {

std::int64_t TimeMs(std::chrono::system_clock::time_point time);
std::chrono::system_clock::time_point TimeOfMs(std::int64_t ms);

// INSERT INTO sends with every column but id.
const std::string& InsertStatement();
// Binds the send to InsertStatement's parameters, its body cut to `bodyLimit` bytes; returns the
// bytes the row counts towards the size limit.
std::int64_t BindCapture(TSqliteStatement& insert, const request::TSendCapture& send, std::uint64_t bodyLimit);

// SELECT of the columns ReadCapture reads, FROM sends, without a WHERE.
const std::string& SelectStatement();
// The capture of the statement's row; returns the whole body's size.
std::uint64_t ReadCapture(const TSqliteStatement& row, request::TSendCapture& capture);

}  // namespace quillmox::history
