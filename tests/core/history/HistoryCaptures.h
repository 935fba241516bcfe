/*
 * Builds the sample sends that the history tests store, export and queue: one filled from a URL,
 * status and time, which a test then alters, and a wrapper that shares it as const.
 */
#pragma once
// Captures as a run makes them, for the history's tests.
#include <chrono>
#include <memory>
#include <string>

#include "core/request/SendCapture.h"
#include "support/GbkText.h"

namespace quillmox::testing {

inline request::TSendCapture MadeCapture(std::string url, long status, std::chrono::system_clock::time_point time,
                                         std::string method = "GET") {
  request::TSendCapture capture;
  capture.Request.Method = method;
  // The URL is copied twice before the last use moves it; moving earlier would leave the later
  // fields with an unspecified string.
  capture.Request.Url = url;
  capture.Time = time;
  capture.Index = 1;
  capture.Method = std::move(method);
  capture.Url = url;
  capture.FinalUrl = std::move(url);
  capture.Result.Status = status;
  capture.Result.Ok = status >= 200 && status < 300;
  // Status 0 stands for a send without an answer, 200 to 299 for success, and anything else, such
  // as 301 or 404, for an HTTP status failure.
  capture.Result.Failure = status == 0         ? request::TSendFailure::ConnectionRefused
                           : capture.Result.Ok ? request::TSendFailure::None
                                               : request::TSendFailure::HttpStatus;
  capture.Ok = capture.Result.Ok;
  capture.StatusLine = capture.Method + " " + std::to_string(status);
  capture.Body = request::TCapturedBody::FromBytes("{\"status\":" + std::to_string(status) + "}");
  return capture;
}

inline std::shared_ptr<const request::TSendCapture> SharedCapture(request::TSendCapture capture) {
  return std::make_shared<const request::TSendCapture>(std::move(capture));
}

}  // namespace quillmox::testing
