// Host implementation of the Authenticode check, with OpenSSL's libcrypto:
// the signed digest of the image, the signature over the signed attributes,
// the chain to the anchors a caller names, the timestamps (RFC 3161 tokens
// and the older countersignatures) and the nested signatures. Windows has
// its own trust, so this side has no Windows counterpart.

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "platform/host/host_platform.h"
#include "platform/tools.h"

namespace {

using platform::SignatureChain;
using platform::SignatureCheck;
using platform::SignatureIntegrity;
using platform::SignatureTimestamp;

// Authenticode's own object identifiers.
const char kIndirectData[] = "1.3.6.1.4.1.311.2.1.4";  // SpcIndirectDataContent
const char kNestedSignature[] = "1.3.6.1.4.1.311.2.4.1";
const char kRfc3161Timestamp[] = "1.3.6.1.4.1.311.3.3.1";

// Bounds on what a signature may make the check do.
constexpr int kMostNested = 8;
constexpr int kMostChainDepth = 8;
constexpr int kMostCertificates = 64;
constexpr std::uint32_t kReadChunk = 64 * 1024;

template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;

void FreeCertificates(STACK_OF(X509) * certs) {
  sk_X509_pop_free(certs, X509_free);
}
void FreeBytes(unsigned char* p) { OPENSSL_free(p); }

using Pkcs7 = Owned<PKCS7, PKCS7_free>;
using Store = Owned<X509_STORE, X509_STORE_free>;
using Certificates = Owned<STACK_OF(X509), FreeCertificates>;

std::u16string Text(const char* s) { return host::FromUtf8(s ? s : ""); }

// The reason of OpenSSL's last error, in its words; the queue emptied.
std::u16string LastError(const char* otherwise) {
  const unsigned long e = ERR_peek_last_error();
  const char* reason = e != 0 ? ERR_reason_error_string(e) : nullptr;
  ERR_clear_error();
  return Text(reason != nullptr ? reason : otherwise);
}

// An object identifier, made once and kept for the program's life (the
// map is never destroyed, so that none is taken for a leak at exit).
const ASN1_OBJECT* Oid(const char* dotted) {
  static auto* made = new std::map<std::string, ASN1_OBJECT*>;
  ASN1_OBJECT*& object = (*made)[dotted];
  if (object == nullptr) object = OBJ_txt2obj(dotted, 1);
  return object;
}

std::u16string Subject(X509* cert) {
  const X509_NAME* name = X509_get_subject_name(cert);
  const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  unsigned char* utf8 = nullptr;
  if (at >= 0 &&
      ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(
                                     X509_NAME_get_entry(name, at))) >= 0) {
    const std::u16string cn = Text(reinterpret_cast<char*>(utf8));
    OPENSSL_free(utf8);
    return cn;
  }
  char line[256];
  return Text(X509_NAME_oneline(name, line, sizeof line));
}

bool ToTime(const ASN1_TIME* t, std::time_t* out) {
  std::tm tm{};
  if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return false;
  *out = timegm(&tm);
  return true;
}

std::u16string Utc(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return Text(text);
}

// The digests that Authenticode signatures use and Windows accepts.
const EVP_MD* Digest(const X509_ALGOR* algorithm, std::u16string* name) {
  switch (OBJ_obj2nid(algorithm->algorithm)) {
    case NID_sha1:
      *name = u"SHA-1";
      return EVP_sha1();
    case NID_sha256:
      *name = u"SHA-256";
      return EVP_sha256();
    case NID_sha384:
      *name = u"SHA-384";
      return EVP_sha384();
    case NID_sha512:
      *name = u"SHA-512";
      return EVP_sha512();
  }
  return nullptr;
}

// --- The signed content ------------------------------------------------------

// One DER value at *p, within end: its contents, and *p past it.
bool Enter(const unsigned char** p, const unsigned char* end, int wantTag,
           const unsigned char** contents, long* length) {
  long len = 0;
  int tag = 0, cls = 0;
  const unsigned char* at = *p;
  const int ret = ASN1_get_object(&at, &len, &tag, &cls, end - *p);
  if ((ret & 0x80) != 0 || ret == 0x21 || tag != wantTag ||
      cls != V_ASN1_UNIVERSAL || len > end - at) {
    return false;
  }
  *contents = at;
  *length = len;
  *p = at + len;
  return true;
}

// SpcIndirectDataContent: SEQUENCE { data, DigestInfo { algorithm, digest } }.
struct Indirect {
  const unsigned char* contents = nullptr;  // inside its own header
  long length = 0;
  X509_ALGOR* algorithm = nullptr;
  std::string digest;
  ~Indirect() { X509_ALGOR_free(algorithm); }
};

bool ReadIndirect(const ASN1_TYPE* content, Indirect* out) {
  if (content == nullptr || content->type != V_ASN1_SEQUENCE) return false;
  const unsigned char* p = content->value.sequence->data;
  const unsigned char* end = p + content->value.sequence->length;
  const unsigned char *inner, *info, *skip;
  long innerLength, infoLength, skipLength;
  if (!Enter(&p, end, V_ASN1_SEQUENCE, &inner, &innerLength)) return false;
  out->contents = inner;
  out->length = innerLength;
  const unsigned char* q = inner;
  const unsigned char* innerEnd = inner + innerLength;
  if (!Enter(&q, innerEnd, V_ASN1_SEQUENCE, &skip, &skipLength) ||
      !Enter(&q, innerEnd, V_ASN1_SEQUENCE, &info, &infoLength)) {
    return false;
  }
  const unsigned char* r = info;
  const unsigned char* infoEnd = info + infoLength;
  out->algorithm = d2i_X509_ALGOR(nullptr, &r, infoEnd - r);
  const unsigned char* digest;
  long digestLength;
  if (out->algorithm == nullptr ||
      !Enter(&r, infoEnd, V_ASN1_OCTET_STRING, &digest, &digestLength)) {
    return false;
  }
  out->digest.assign(reinterpret_cast<const char*>(digest), digestLength);
  return true;
}

std::string DigestOf(const EVP_MD* md, const unsigned char* data,
                     std::size_t size) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(data, size, out, &n, md, nullptr) != 1) return "";
  return std::string(reinterpret_cast<char*>(out), n);
}

// The digest of the image over its ranges, read from the file.
std::string ImageDigest(const platform::AuthenticodeRequest& request,
                        const EVP_MD* md) {
  Owned<EVP_MD_CTX, EVP_MD_CTX_free> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) return "";
  std::string chunk(kReadChunk, '\0');
  auto* buffer = reinterpret_cast<std::uint8_t*>(&chunk[0]);
  for (const platform::ByteRange& range : *request.hashed) {
    for (std::uint64_t done = 0; done < range.size;) {
      const auto want = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(kReadChunk, range.size - done));
      std::uint32_t read = 0;
      if (!platform::ReadFileAt(request.file, range.offset + done, buffer, want,
                                &read) ||
          read != want || EVP_DigestUpdate(ctx.get(), buffer, read) != 1) {
        return "";
      }
      done += read;
    }
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out, &n) != 1) return "";
  return std::string(reinterpret_cast<char*>(out), n);
}

// Whether the signer's key signed the signer info's signed attributes.
bool AttributesVerify(PKCS7_SIGNER_INFO* si, X509* cert, const EVP_MD* md) {
  unsigned char* der = nullptr;
  const int length = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(si->auth_attr),
                                   &der, ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
  const Owned<unsigned char, FreeBytes> owned(der);
  Owned<EVP_MD_CTX, EVP_MD_CTX_free> ctx(EVP_MD_CTX_new());
  EVP_PKEY* key = X509_get0_pubkey(cert);
  const bool ok =
      length > 0 && ctx && key != nullptr &&
      EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key) == 1 &&
      EVP_DigestVerify(ctx.get(), si->enc_digest->data,
                       static_cast<std::size_t>(si->enc_digest->length), der,
                       static_cast<std::size_t>(length)) == 1;
  ERR_clear_error();
  return ok;
}

// The signer info's messageDigest attribute equals digest.
bool MessageDigestIs(PKCS7_SIGNER_INFO* si, const std::string& digest) {
  const ASN1_OCTET_STRING* attr = PKCS7_digest_from_attributes(si->auth_attr);
  return attr != nullptr && !digest.empty() &&
         static_cast<std::size_t>(attr->length) == digest.size() &&
         CRYPTO_memcmp(attr->data, digest.data(), digest.size()) == 0;
}

// --- Chains ------------------------------------------------------------------

// Empty when leaf leads to a certificate of anchors, valid at *at (now
// when null), each certificate for the use xku names; *anchor names the one
// reached. Otherwise why not.
std::u16string ChainReason(X509* leaf, STACK_OF(X509) * untrusted,
                           STACK_OF(X509) * anchors, const std::time_t* at,
                           std::uint32_t xku, const char16_t* use,
                           std::u16string* anchor) {
  Store store(X509_STORE_new());
  Owned<X509_STORE_CTX, X509_STORE_CTX_free> ctx(X509_STORE_CTX_new());
  if (!store || !ctx) return u"out of memory";
  for (int i = 0; i < sk_X509_num(anchors); ++i) {
    X509_STORE_add_cert(store.get(), sk_X509_value(anchors, i));
  }
  // A maker may trust an intermediate or the signer itself, not only a
  // root.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  if (X509_STORE_CTX_init(ctx.get(), store.get(), leaf, untrusted) != 1) {
    return LastError("the chain cannot be formed");
  }
  X509_STORE_CTX_set_depth(ctx.get(), kMostChainDepth);
  if (at != nullptr) X509_STORE_CTX_set_time(ctx.get(), 0, *at);
  if (X509_verify_cert(ctx.get()) != 1) {
    const std::u16string why = Text(
        X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get())));
    ERR_clear_error();
    return why;
  }
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx.get());
  for (int i = 0; i < sk_X509_num(chain); ++i) {
    X509* cert = sk_X509_value(chain, i);
    const std::uint32_t flags = X509_get_extension_flags(cert);
    const std::uint32_t usages = X509_get_extended_key_usage(cert);
    // The signer names the use itself; a CA above it may leave it out.
    const bool named = (flags & EXFLAG_XKUSAGE) != 0;
    const bool allowed =
        (usages & xku) != 0 || (i > 0 && (usages & XKU_ANYEKU));
    if ((i == 0 && (!named || !allowed)) || (i > 0 && named && !allowed)) {
      return u"the certificate of " + Subject(cert) + u" is not for " + use;
    }
    if (i == 0 && (flags & EXFLAG_KUSAGE) != 0 &&
        (X509_get_key_usage(cert) & KU_DIGITAL_SIGNATURE) == 0) {
      return u"the certificate of " + Subject(cert) +
             u" is not for digital signatures";
    }
  }
  *anchor = Subject(sk_X509_value(chain, sk_X509_num(chain) - 1));
  return u"";
}

// --- Timestamps --------------------------------------------------------------

struct Timestamp {
  SignatureTimestamp verdict = SignatureTimestamp::kAbsent;
  std::u16string detail;
  std::time_t time = 0;
};

Timestamp Bad(std::u16string why) {
  return {SignatureTimestamp::kBad, std::move(why), 0};
}

// The time and authority of a timestamp whose token verifies, then whether
// that authority leads to the anchors (at the time it names).
Timestamp Judged(std::time_t time, X509* authority, STACK_OF(X509) * untrusted,
                 STACK_OF(X509) * anchors) {
  Timestamp t{SignatureTimestamp::kNotChecked, Utc(time), time};
  t.detail += u" by " + Subject(authority);
  if (anchors == nullptr) return t;
  std::u16string anchor;
  const std::u16string why = ChainReason(authority, untrusted, anchors, &time,
                                         XKU_TIMESTAMP, u"timestamps", &anchor);
  t.verdict = why.empty() ? SignatureTimestamp::kVerified
                          : SignatureTimestamp::kUntrusted;
  if (!why.empty()) t.detail += u": its authority " + why;
  return t;
}

// An RFC 3161 token over the signature's own value (encrypted digest).
Timestamp Rfc3161(const ASN1_TYPE* value, const ASN1_OCTET_STRING* signature,
                  STACK_OF(X509) * anchors) {
  if (value->type != V_ASN1_SEQUENCE) return Bad(u"its token is no token");
  const unsigned char* p = value->value.sequence->data;
  Pkcs7 token(d2i_PKCS7(nullptr, &p, value->value.sequence->length));
  if (!token || !PKCS7_type_is_signed(token.get())) {
    ERR_clear_error();
    return Bad(u"its token cannot be read");
  }
  Owned<TS_TST_INFO, TS_TST_INFO_free> info(PKCS7_to_TS_TST_INFO(token.get()));
  std::time_t time = 0;
  STACK_OF(X509)* certs = token->d.sign->cert;
  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(token.get());
  if (!info || !ToTime(TS_TST_INFO_get_time(info.get()), &time) ||
      sk_PKCS7_SIGNER_INFO_num(signers) != 1 ||
      sk_X509_num(certs) > kMostCertificates) {
    ERR_clear_error();
    return Bad(u"its token cannot be read");
  }
  PKCS7_ISSUER_AND_SERIAL* id =
      sk_PKCS7_SIGNER_INFO_value(signers, 0)->issuer_and_serial;
  X509* authority =
      X509_find_by_issuer_and_serial(certs, id->issuer, id->serial);
  if (authority == nullptr)
    return Bad(u"its authority's certificate is missing");
  // The token's own signature and imprint: its authority trusted for the
  // moment, so that only the token's bytes are judged.
  Owned<TS_VERIFY_CTX, TS_VERIFY_CTX_free> ctx(TS_VERIFY_CTX_new());
  X509_STORE* own = X509_STORE_new();
  X509_STORE_add_cert(own, authority);
  X509_STORE_set_flags(own, X509_V_FLAG_PARTIAL_CHAIN);
  X509_VERIFY_PARAM_set_time(X509_STORE_get0_param(own), time);
  TS_VERIFY_CTX_set_store(ctx.get(), own);  // the context owns it
  TS_VERIFY_CTX_set_flags(ctx.get(),
                          TS_VFY_VERSION | TS_VFY_SIGNATURE | TS_VFY_DATA);
  TS_VERIFY_CTX_set_data(ctx.get(),
                         BIO_new_mem_buf(signature->data, signature->length));
  if (TS_RESP_verify_token(ctx.get(), token.get()) != 1) {
    return Bad(u"its token does not verify (" +
               LastError("its signature or imprint") + u")");
  }
  return Judged(time, authority, certs, anchors);
}

// The older countersignature: a signer info of the authority over the
// signature's value, in the signature's own certificates.
Timestamp Countersignature(const ASN1_TYPE* value, PKCS7_SIGNER_INFO* si,
                           STACK_OF(X509) * certs, STACK_OF(X509) * anchors) {
  if (value->type != V_ASN1_SEQUENCE) return Bad(u"it is no signer info");
  const unsigned char* p = value->value.sequence->data;
  Owned<PKCS7_SIGNER_INFO, PKCS7_SIGNER_INFO_free> counter(
      d2i_PKCS7_SIGNER_INFO(nullptr, &p, value->value.sequence->length));
  std::u16string name;
  const EVP_MD* md = counter ? Digest(counter->digest_alg, &name) : nullptr;
  ASN1_TYPE* signed_at =
      counter ? PKCS7_get_signed_attribute(counter.get(), NID_pkcs9_signingTime)
              : nullptr;
  std::time_t time = 0;
  if (md == nullptr || signed_at == nullptr ||
      (signed_at->type != V_ASN1_UTCTIME &&
       signed_at->type != V_ASN1_GENERALIZEDTIME) ||
      !ToTime(signed_at->value.utctime, &time)) {
    ERR_clear_error();
    return Bad(u"its countersignature cannot be read");
  }
  X509* authority =
      X509_find_by_issuer_and_serial(certs, counter->issuer_and_serial->issuer,
                                     counter->issuer_and_serial->serial);
  if (authority == nullptr)
    return Bad(u"its authority's certificate is missing");
  if (!MessageDigestIs(counter.get(), DigestOf(md, si->enc_digest->data,
                                               static_cast<std::size_t>(
                                                   si->enc_digest->length))) ||
      !AttributesVerify(counter.get(), authority, md)) {
    return Bad(u"its countersignature does not verify");
  }
  return Judged(time, authority, certs, anchors);
}

// The signature's timestamp, from its unsigned attributes: an RFC 3161
// token first, else a countersignature.
Timestamp TimestampOf(PKCS7_SIGNER_INFO* si, STACK_OF(X509) * certs,
                      STACK_OF(X509) * anchors) {
  for (int i = 0; i < sk_X509_ATTRIBUTE_num(si->unauth_attr); ++i) {
    X509_ATTRIBUTE* attr = sk_X509_ATTRIBUTE_value(si->unauth_attr, i);
    if (OBJ_cmp(X509_ATTRIBUTE_get0_object(attr), Oid(kRfc3161Timestamp)) == 0)
      return Rfc3161(X509_ATTRIBUTE_get0_type(attr, 0), si->enc_digest,
                     anchors);
  }
  ASN1_TYPE* counter = PKCS7_get_attribute(si, NID_pkcs9_countersignature);
  if (counter != nullptr) return Countersignature(counter, si, certs, anchors);
  return {};
}

// --- One signature -----------------------------------------------------------

SignatureCheck CannotCheck(std::u16string why) {
  SignatureCheck check;
  check.integrityDetail = std::move(why);
  return check;
}

SignatureCheck Tampered(SignatureCheck check, std::u16string why) {
  check.integrity = SignatureIntegrity::kTampered;
  check.integrityDetail = std::move(why);
  return check;
}

// The DER of each nested signature in the signer info's unsigned
// attributes, to *nested (at most kMostNested in all).
void AddNested(PKCS7_SIGNER_INFO* si, std::vector<std::string>* nested) {
  for (int i = 0; i < sk_X509_ATTRIBUTE_num(si->unauth_attr); ++i) {
    X509_ATTRIBUTE* attr = sk_X509_ATTRIBUTE_value(si->unauth_attr, i);
    if (OBJ_cmp(X509_ATTRIBUTE_get0_object(attr), Oid(kNestedSignature)) != 0)
      continue;
    for (int v = 0; v < X509_ATTRIBUTE_count(attr) &&
                    nested->size() < static_cast<std::size_t>(kMostNested);
         ++v) {
      const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attr, v);
      if (value != nullptr && value->type == V_ASN1_SEQUENCE) {
        nested->emplace_back(
            reinterpret_cast<const char*>(value->value.sequence->data),
            static_cast<std::size_t>(value->value.sequence->length));
      }
    }
  }
}

// The signature p7's verdicts; when it is intact, each of its nested
// signatures' DER to *nested.
SignatureCheck CheckSignedData(const platform::AuthenticodeRequest& request,
                               PKCS7* p7, STACK_OF(X509) * anchors,
                               std::vector<std::string>* nested) {
  if (!PKCS7_type_is_signed(p7)) return CannotCheck(u"it is no SignedData");
  PKCS7_SIGNED* sd = p7->d.sign;
  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7);
  Indirect indirect;
  if (sd->contents == nullptr ||
      OBJ_cmp(sd->contents->type, Oid(kIndirectData)) != 0 ||
      !ReadIndirect(sd->contents->d.other, &indirect)) {
    return CannotCheck(u"it signs no image digest (SpcIndirectDataContent)");
  }
  if (sk_PKCS7_SIGNER_INFO_num(signers) != 1 ||
      sk_X509_num(sd->cert) > kMostCertificates) {
    return CannotCheck(u"it has not one signer");
  }
  PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(signers, 0);
  SignatureCheck check;
  const EVP_MD* md = Digest(indirect.algorithm, &check.digestName);
  std::u16string signerDigest;
  const EVP_MD* signerMd = Digest(si->digest_alg, &signerDigest);
  if (md == nullptr || signerMd == nullptr ||
      indirect.digest.size() != static_cast<std::size_t>(EVP_MD_get_size(md))) {
    return CannotCheck(
        u"its digest is of an algorithm that is not checked "
        u"here (SHA-1 and SHA-2 are)");
  }
  X509* signer = X509_find_by_issuer_and_serial(
      sd->cert, si->issuer_and_serial->issuer, si->issuer_and_serial->serial);
  if (signer == nullptr)
    return CannotCheck(u"its signer's certificate is missing");
  check.signer = Subject(signer);
  std::time_t expires = 0;
  if (ToTime(X509_get0_notAfter(signer), &expires)) {
    check.signerExpires = Utc(expires);
  }
  const std::string image = ImageDigest(request, md);
  if (image.empty()) {
    return CannotCheck(u"the file cannot be read to recompute its digest");
  }
  if (CRYPTO_memcmp(image.data(), indirect.digest.data(), image.size()) != 0) {
    return Tampered(check, u"the file was changed after it was signed: its " +
                               check.digestName +
                               u" digest is not the signed one");
  }
  const ASN1_TYPE* type = PKCS7_get_signed_attribute(si, NID_pkcs9_contentType);
  if (type == nullptr || type->type != V_ASN1_OBJECT ||
      OBJ_cmp(type->value.object, Oid(kIndirectData)) != 0 ||
      !MessageDigestIs(si,
                       DigestOf(signerMd, indirect.contents,
                                static_cast<std::size_t>(indirect.length)))) {
    return Tampered(check,
                    u"its signed attributes do not match the content they "
                    u"sign: it was changed after signing");
  }
  if (!AttributesVerify(si, signer, signerMd)) {
    return Tampered(check,
                    u"its signature does not verify with its signer's key: it "
                    u"was changed after signing");
  }
  check.integrity = SignatureIntegrity::kIntact;
  const Timestamp t = TimestampOf(si, sd->cert, anchors);
  check.timestamp = t.verdict;
  check.timestampDetail = t.detail;
  if (anchors != nullptr) {
    // Windows judges a signature whose time is proven at that time, and
    // any other now.
    const bool proven = t.verdict == SignatureTimestamp::kVerified;
    std::u16string anchor;
    const std::u16string why =
        ChainReason(signer, sd->cert, anchors, proven ? &t.time : nullptr,
                    XKU_CODE_SIGN, u"signing code", &anchor);
    check.chain =
        why.empty() ? SignatureChain::kTrusted : SignatureChain::kUntrusted;
    check.chainDetail = why.empty() ? anchor : why;
  }
  if (nested != nullptr) AddNested(si, nested);
  return check;
}

SignatureCheck CheckDer(const platform::AuthenticodeRequest& request,
                        const unsigned char* der, std::size_t size,
                        STACK_OF(X509) * anchors,
                        std::vector<std::string>* nested) {
  const unsigned char* p = der;
  Pkcs7 p7(d2i_PKCS7(nullptr, &p, static_cast<long>(size)));
  if (!p7) {
    ERR_clear_error();
    return CannotCheck(u"its PKCS#7 signature cannot be read");
  }
  return CheckSignedData(request, p7.get(), anchors, nested);
}

// The anchors of a PEM text, each certificate it holds; empty with *error
// set when one cannot be read.
Certificates ReadAnchors(const std::vector<std::uint8_t>& pem,
                         std::u16string* error) {
  Certificates certs(sk_X509_new_null());
  Owned<BIO, BIO_free_all> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  while (certs && bio) {
    X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    if (cert == nullptr) break;
    sk_X509_push(certs.get(), cert);
  }
  const unsigned long e = ERR_peek_last_error();
  // The end of the text is the one error that is no error.
  if (e != 0 && !(ERR_GET_LIB(e) == ERR_LIB_PEM &&
                  ERR_GET_REASON(e) == PEM_R_NO_START_LINE)) {
    *error = u"a certificate cannot be read (" + LastError("PEM") + u")";
    return nullptr;
  }
  ERR_clear_error();
  if (!certs || sk_X509_num(certs.get()) == 0) {
    *error = u"it holds no PEM certificate";
    return nullptr;
  }
  return certs;
}

}  // namespace

namespace platform {

bool CheckAuthenticode(const AuthenticodeRequest& request,
                       std::vector<SignatureCheck>* checks) {
  std::u16string error;
  Certificates anchors;
  if (request.anchors != nullptr) {
    anchors = ReadAnchors(*request.anchors, &error);
    if (!anchors) return false;
  }
  std::vector<std::string> nested;
  checks->push_back(CheckDer(request, request.signature, request.signatureSize,
                             anchors.get(), &nested));
  for (const std::string& der : nested) {
    checks->push_back(
        CheckDer(request, reinterpret_cast<const unsigned char*>(der.data()),
                 der.size(), anchors.get(), nullptr));
  }
  return true;
}

bool ReadTrustAnchors(const std::vector<std::uint8_t>& pem, std::size_t* count,
                      std::u16string* error) {
  const Certificates anchors = ReadAnchors(pem, error);
  if (!anchors) return false;
  *count = static_cast<std::size_t>(sk_X509_num(anchors.get()));
  return true;
}

}  // namespace platform
