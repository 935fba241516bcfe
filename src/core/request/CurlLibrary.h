#pragma once
// libcurl, loaded when it is first needed rather than when the program starts. Linked directly it
// brings some thirty libraries with it (TLS, Kerberos, LDAP, SSH, IDN and their dependencies) whose
// loading and initialisation delay every start of the program by several milliseconds, before
// the window can show; most starts send nothing in their first moments.
#include <curl/curl.h>

namespace quillmox::request {

// The functions of libcurl the program uses, by the library's own names.
struct TCurlLibrary {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_multi_wakeup) multi_wakeup;
  decltype(&curl_multi_info_read) multi_info_read;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_strerror) multi_strerror;
  decltype(&curl_version_info) version_info;
};

// Loads libcurl (the soname the headers belong to) and runs curl_global_init, once per process and
// safely from any thread. Throws ECurlError (CurlEasy.h) when the library or a function is missing.
const TCurlLibrary& Curl();

}  // namespace quillmox::request
