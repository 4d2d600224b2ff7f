// Fuzzes the host's Authenticode check with the input as the signature (DER
// PKCS#7) of an image with nothing to hash: whatever it holds, the check
// answers, within its bounds, and never calls a signature it cannot judge
// intact. The seeds are real signatures, timestamped and nested.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/tools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::vector<std::uint8_t> signature(data, data + size);
  const std::vector<platform::ByteRange> nothing;
  const platform::AuthenticodeRequest request{platform::kNoHandle, &nothing,
                                              signature.data(),
                                              signature.size(), nullptr};
  std::vector<platform::SignatureCheck> checks;
  FUZZ_CHECK(platform::CheckAuthenticode(request, &checks));
  FUZZ_CHECK(!checks.empty() && checks.size() <= 9);
  for (const platform::SignatureCheck& c : checks) {
    // The digest of no bytes is no signed image's.
    FUZZ_CHECK(c.integrity != platform::SignatureIntegrity::kIntact);
    FUZZ_CHECK(c.chain == platform::SignatureChain::kNotChecked);
  }
  return 0;
}
