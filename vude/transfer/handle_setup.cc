#include "transfer/handle_setup.h"

#include "transfer/transfer_list.h"

CURLcode configure_handle(RunSettings *, OptionGroup *, TransferJob *, CURLSH *, bool) {
  return CURLE_FAILED_INIT;
}

bool is_skipped_option(CURLoption option) {
  return option == CURLOPT_TFTP_BLKSIZE || option == CURLOPT_TFTP_NO_OPTIONS ||
         option == CURLOPT_TELNETOPTIONS || option == CURLOPT_INTERLEAVEDATA;
}
