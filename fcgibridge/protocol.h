// FastCGI 1.0 wire constants.
#pragma once

enum fastcgi_record_type {
  FCGI_BEGIN_REQUEST = 1,
  FCGI_ABORT_REQUEST = 2,
  FCGI_END_REQUEST = 3,
  FCGI_PARAMS = 4,
  FCGI_STDIN = 5,
  FCGI_STDOUT = 6,
  FCGI_STDERR = 7,
  FCGI_DATA = 8,
  FCGI_GET_VALUES = 9,
  FCGI_GET_VALUES_RESULT = 10,
  FCGI_UNKNOWN_TYPE = 11,
};

constexpr unsigned FCGI_VERSION_1 = 1;
constexpr unsigned FCGI_HEADER_LEN = 8;
constexpr unsigned FCGI_MAX_CONTENT = 65535;  // content bytes of one record
constexpr unsigned FCGI_KEEP_CONN = 1;        // BEGIN_REQUEST flag bit

// END_REQUEST protocol status values.
constexpr unsigned FCGI_REQUEST_COMPLETE = 0;
constexpr unsigned FCGI_CANT_MPX_CONN = 1;
