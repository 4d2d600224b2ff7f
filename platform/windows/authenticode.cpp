// Windows implementation of the Authenticode check: none of its own.
// Windows judges signatures with its own trust (VerifyFileSignature), and
// the preview links no cryptography of its own there.

#include "platform/tools.h"

namespace platform {

bool CheckAuthenticode(const AuthenticodeRequest&,
                       std::vector<SignatureCheck>*) {
  return false;
}

bool ReadTrustAnchors(const std::vector<std::uint8_t>&, std::size_t*,
                      std::u16string* error) {
  *error =
      u"on Windows, Windows' own trust judges signatures (WinVerifyTrust): "
      u"add the certificates to this machine's stores instead";
  return false;
}

}  // namespace platform
