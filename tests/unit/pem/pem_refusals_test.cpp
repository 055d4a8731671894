// Why PEM text, files and the objects in them are refused.
#include "sealkit/agreement.h"
#include "sealkit/input_kind.h"
#include "sealkit/pem.h"
#include "sealkit/pkcs8.h"

#include "unit/keys/support.h"
#include "unit/x509/objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace TEST_FILE {

using Bytes = std::vector<unsigned char>;

std::string const folder = std::string(SEALKIT_TEST_DATA) + "/vectors/keys/pem/";

std::string fileText(std::string const& name) {
    std::ifstream file(folder + name + ".pem", std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(file), {}};
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

std::string derOf(std::string_view text) {
    std::string_view label, body;
    Bytes der;
    EXPECT_TRUE(parsePem(text, &label, &body) && pemDecode(body, &der));
    return {der.begin(), der.end()};
}

std::string_view view(Bytes const& bytes) {
    return {reinterpret_cast<char const*>(bytes.data()), bytes.size()};
}

EcPrivateKey ecKey() {
    EcPrivateKey key;
    key.curve = Curve::p256;
    key.secret = bn64(7);
    return key;
}

std::string keyText() { return std::string(view(encodePemPkcs8PrivateKey(ecKey()))); }

template <typename Read>
Refusal refusalOf(Read read) {
    test::CapturedOutput const output;
    Refusal refusal;
    read(&refusal);
    EXPECT_TRUE(refusal);
    EXPECT_EQ(output.text(), "");
    return refusal;
}

Refusal refusalOfCert(std::string_view text) {
    return refusalOf([&](Refusal* refusal) { EXPECT_EQ(readCertFromStr(text, refusal), nullptr); });
}

Refusal refusalOfKey(std::string_view text, std::string const& password = "") {
    return refusalOf([&](Refusal* refusal) { EXPECT_EQ(readPrivateKey(text, password, refusal), nullptr); });
}

Refusal refusalOfFile(std::string const& path) {
    return refusalOf([&](Refusal* refusal) { EXPECT_EQ(readCertFromFile(path, refusal), nullptr); });
}

std::string found(Refusal const& refusal) { return refusal.facts.empty() ? "" : refusal.facts.back().value; }

TEST(PemReader, CountsBlocksAndLines) {
    std::string const text =
        "one\n-----BEGIN A-----\nx\ny\n-----END A-----\n\n-----BEGIN B-----\n-----END B-----\nend\n";
    PemReader reader(text);
    PemBlock block;
    ASSERT_TRUE(reader.next(&block));
    EXPECT_EQ(block.label, "A");
    EXPECT_EQ(block.body, "x\ny\n");
    EXPECT_EQ(block.whole, "-----BEGIN A-----\nx\ny\n-----END A-----\n");
    EXPECT_EQ(block.number, 1u);
    EXPECT_EQ(block.line, 2u);
    ASSERT_TRUE(reader.next(&block));
    EXPECT_EQ(block.number, 2u);
    EXPECT_EQ(block.line, 7u);
    EXPECT_FALSE(reader.next(&block));
    EXPECT_TRUE(reader.finish(nullptr));
    EXPECT_EQ(reader.rest(), "end\n");
    EXPECT_EQ(reader.count(), 2u);
}

TEST(PemRefusal, NamesTheLineOfTheFraming) {
    std::string const cert = fileText("one");
    Refusal const noEnd = refusalOfCert("\n" + cert.substr(0, cert.find("-----END")));
    EXPECT_EQ(noEnd.id, RefusalId::pemWithoutEnd);
    EXPECT_EQ(noEnd.line, 2u);
    EXPECT_EQ(noEnd.block, 1u);

    Refusal const begin = refusalOfCert("-----BEGIN CERTIFICATE\nAAAA\n");
    EXPECT_EQ(begin.id, RefusalId::pemMalformedBegin);
    EXPECT_EQ(begin.line, 1u);

    std::string damaged = cert;
    size_t const third = damaged.find('\n', damaged.find('\n') + 1) + 5;
    damaged[third] = '!';
    Refusal const base64 = refusalOfCert(damaged);
    EXPECT_EQ(base64.id, RefusalId::pemMalformedBase64);
    EXPECT_EQ(base64.line, 3u);
    EXPECT_EQ(base64.block, 1u);

    // Its END is missing, so that it runs on into the next.
    Refusal const two = refusalOfCert(cert.substr(0, cert.find("-----END")) + cert);
    EXPECT_EQ(two.id, RefusalId::pemWithoutEnd);
    EXPECT_EQ(two.line, 1u);
}

TEST(PemRefusal, OfABlockBehindBlanksTellsItsLine) {
    std::string indented = "a certificate:\n  " + fileText("one");
    Refusal const refusal = refusalOfCert(indented);
    EXPECT_EQ(refusal.id, RefusalId::pemMalformedBegin);
    EXPECT_EQ(refusal.line, 2u);
    EXPECT_EQ(found(refusal), "blanks in front of it");
    EXPECT_EQ(refusalOfKey("\t" + keyText()).id, RefusalId::pemMalformedBegin);
    // Behind a block it is text.
    EXPECT_NE(readCertFromStr(fileText("one") + indented, nullptr), nullptr);
}

TEST(PemText, MayBeginWithAByteOrderMark) {
    std::string const mark = "\xEF\xBB\xBF", cert = mark + fileText("one");
    EXPECT_NE(readCertFromStr(cert, nullptr), nullptr);
    EXPECT_EQ(readCertChain(cert + fileText("one"), nullptr).size(), 2u);
    EXPECT_NE(readCrl(mark + fileText("crl"), nullptr), nullptr);
    EXPECT_NE(readReq(mark + fileText("request"), nullptr), nullptr);
    EXPECT_NE(readPrivateKey(mark + keyText(), "", nullptr), nullptr);
    EXPECT_EQ(findInputKind(cert), InputKind::pem);
    test::CapturedOutput const output;
    EXPECT_EQ(readCertFromStr(cert), nullptr);
    EXPECT_EQ(readPrivateKey(mark + keyText(), ""), nullptr);
}

TEST(PemRefusal, CountsInTheDerOfTheBlock) {
    std::string der = derOf(fileText("one"));
    der.back() = static_cast<char>(der.back() ^ 1); // a signature is not read
    der[4] = 0x31;
    Refusal const inDer = refusalOfCert(der);
    Bytes const bytes(der.begin(), der.end());
    Refusal const inPem = refusalOfCert("text\n" + std::string(view(encodePemType("CERTIFICATE", bytes))));
    EXPECT_EQ(inPem.id, inDer.id);
    EXPECT_EQ(inPem.offset, inDer.offset);
    EXPECT_EQ(inPem.block, 1u);
    EXPECT_EQ(inDer.block, 0u);
}

TEST(PemRefusal, SaysWhichKindWasFound) {
    EXPECT_EQ(refusalOfCert("").id, RefusalId::emptyInput);
    Refusal const label = refusalOfCert(keyText());
    EXPECT_EQ(label.id, RefusalId::pemOtherLabel);
    EXPECT_EQ(label.block, 1u);
    EXPECT_EQ(found(label), "PRIVATE KEY");

    Refusal const der = refusalOfCert(derOf(keyText()));
    EXPECT_EQ(der.id, RefusalId::otherKind);
    EXPECT_EQ(found(der), "private key");
    EXPECT_EQ(refusalOfKey(derOf(fileText("one"))).facts.back().value, "certificate");

    std::string utf16 = "\xFF\xFE";
    for (char const c : fileText("one"))
        utf16 += {c, '\0'};
    EXPECT_EQ(found(refusalOfCert(utf16)), "UTF-16 text");
    EXPECT_EQ(found(refusalOfCert(utf16.substr(2))), "UTF-16 text");
    Refusal const text = refusalOfCert("hello\n");
    EXPECT_EQ(text.id, RefusalId::unknownForm);
    EXPECT_EQ(found(text), "text without PEM");
    EXPECT_EQ(found(refusalOfKey("ssh-ed25519 AAAA me\n")), "public key in OpenSSH's own form");
    EXPECT_EQ(
        found(refusalOfKey("-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n")),
        "private key in OpenSSH's own form");

    Refusal const none = refusalOfKey(fileText("one") + fileText("one"));
    EXPECT_EQ(none.id, RefusalId::pemWithoutBlock);
    EXPECT_EQ(found(none), "CERTIFICATE, CERTIFICATE");
}

/// What a reader of DER says to have found in an object of another kind than its own.
template <typename Parse>
std::string kindFound(char const* wanted, Parse parse) {
    Refusal const refusal = refusalOf([&](Refusal* asked) { EXPECT_FALSE(parse(asked)); });
    EXPECT_EQ(refusal.id, RefusalId::otherKind);
    EXPECT_EQ(refusal.facts.front().value, wanted);
    return found(refusal);
}

TEST(DerRefusal, OfAnotherKindIsThatOfTheLoaders) {
    std::string const cert = derOf(fileText("one")), crl = derOf(fileText("crl")),
                      request = derOf(fileText("request")), plain = derOf(keyText());
    Bytes const encrypted = encodePkcs8EncryptedPrivateKey(ecKey(), "x", 1);
    EXPECT_EQ(kindFound("certificate", [&](Refusal* to) { return X509Certificate().parse(crl, to); }), "CRL");
    EXPECT_EQ(kindFound("certificate", [&](Refusal* to) { return X509Certificate().parse(plain, to); }),
              "private key");
    EXPECT_EQ(kindFound("CRL", [&](Refusal* to) { return X509Crl().parse(cert, to); }), "certificate");
    EXPECT_EQ(kindFound("certificate request", [&](Refusal* to) { return X509Req().parse(cert, to); }),
              "certificate");
    EXPECT_EQ(
        kindFound("public key", [&](Refusal* to) { return parsePkcs8PublicKey(request, to) != nullptr; }),
        "certificate request");
    EXPECT_EQ(kindFound("private key",
                        [&](Refusal* to) { return parseOneAssimetricKey(encrypted, to) != nullptr; }),
              "encrypted private key");
    EXPECT_EQ(
        kindFound("encrypted private key",
                  [&](Refusal* to) { return parsePkcs8EncryptedPrivateKey(plain, "x", to) != nullptr; }),
        "private key");
}

TEST(PemRefusal, OfAFileSaysWhetherItIsThere) {
    EXPECT_EQ(refusalOfFile(folder + "no-such-file").id, RefusalId::missingFile);
    Refusal const directory = refusalOfFile(folder);
    EXPECT_EQ(directory.id, RefusalId::unreadableFile);
    EXPECT_EQ(found(directory), "Is a directory");
    auto const path =
        std::filesystem::temp_directory_path() / ("pem_refusals_test." + std::to_string(getpid()));
    std::ofstream(path).close();
    EXPECT_EQ(refusalOfFile(path).id, RefusalId::emptyInput);
    if (geteuid() != 0) {
        std::ofstream(path) << "hello";
        std::filesystem::permissions(path, std::filesystem::perms::none);
        EXPECT_EQ(refusalOfFile(path).id, RefusalId::unreadableFile);
    }
    std::filesystem::remove(path);
}

TEST(PemRefusal, OfAnEncryptedKeyTellsThePasswordFromTheRest) {
    std::string const encrypted(view(encodePemPkcs8EncryptedPrivateKey(ecKey(), "right")));
    EXPECT_NE(readPrivateKey(encrypted, "right", nullptr), nullptr);
    Refusal const wrong = refusalOfKey(encrypted, "wrong");
    EXPECT_EQ(wrong.id, RefusalId::wrongPassword);
    EXPECT_EQ(wrong.block, 1u);
    Refusal again = refusalOfKey(derOf(encrypted), "wrong");
    EXPECT_EQ(again.id, RefusalId::wrongPassword);
    EXPECT_NE(readPrivateKey(derOf(encrypted), "right", &again), nullptr);
    EXPECT_EQ(again.id, RefusalId::wrongPassword) << "success leaves it unchanged";

    auto const withoutPassword = [](std::string_view text) {
        Refusal refusal;
        EXPECT_EQ(readPrivateKey(text, &refusal, KeyFileOptions()), nullptr);
        return refusal;
    };
    EXPECT_EQ(withoutPassword(encrypted).id, RefusalId::passwordRequired);
    EXPECT_EQ(withoutPassword(encrypted).block, 1u);
    EXPECT_EQ(withoutPassword(derOf(encrypted)).id, RefusalId::passwordRequired);
    EXPECT_EQ(refusalOfKey(encrypted, "").id, RefusalId::wrongPassword);
    Refusal plain;
    EXPECT_NE(readPrivateKey(keyText(), &plain, KeyFileOptions()), nullptr);
    EXPECT_FALSE(plain);

    KeyEncryption how;
    ASSERT_TRUE(findKeyEncryption(encrypted, &how));
    EXPECT_EQ(how.scheme, "PBES2");
    EXPECT_EQ(how.cipher, "AES-256-CBC");
    EXPECT_EQ(how.keyDerivation, "PBKDF2 with HMAC-SHA256");
    EXPECT_EQ(how.iterations, 2048u);
    EXPECT_FALSE(how.problem);
    EXPECT_FALSE(findKeyEncryption(keyText(), &how));

    std::string const other =
        "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: CAST5-CBC,00\n\nAAAA\n"
        "-----END RSA PRIVATE KEY-----\n";
    Refusal const cipher = refusalOfKey(other);
    EXPECT_EQ(cipher.id, RefusalId::unsupportedCipher);
    EXPECT_EQ(found(cipher), "CAST5-CBC");
    EXPECT_EQ(withoutPassword(other).id, RefusalId::unsupportedCipher);
    ASSERT_TRUE(findKeyEncryption(other, &how));
    EXPECT_EQ(how.scheme, "traditional PEM");
    EXPECT_EQ(how.problem.id, RefusalId::unsupportedCipher);
    std::string const headers =
        "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00\n\n"
        "AAAA\n-----END RSA PRIVATE KEY-----\n";
    Refusal const iv = refusalOfKey("\n" + headers);
    EXPECT_EQ(iv.id, RefusalId::malformedEncryptionParameters);
    EXPECT_EQ(iv.line, 4u);
    EXPECT_EQ(withoutPassword("-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n"
                              "DEK-Info: DES-EDE3-CBC,0011223344556677\n\nAAAAAAAAAAA=\n"
                              "-----END RSA PRIVATE KEY-----\n")
                  .id,
              RefusalId::passwordRequired);
}

TEST(PemLabels, AreListedUpToThree) {
    std::string const block = "-----BEGIN A-----\nAAAA\n-----END A-----\n";
    EXPECT_EQ(listPemLabels("text"), "");
    EXPECT_EQ(listPemLabels(block), "A");
    EXPECT_EQ(listPemLabels(block + block + block), "A, A, A");
    EXPECT_EQ(listPemLabels(block + block + block + block), "A, A, A, ...");
}

TEST(PemLabels, OfRequestsAreTwo) {
    EXPECT_TRUE(isRequestLabel("CERTIFICATE REQUEST"));
    EXPECT_TRUE(isRequestLabel("NEW CERTIFICATE REQUEST"));
    EXPECT_FALSE(isRequestLabel("OLD CERTIFICATE REQUEST"));
    EXPECT_FALSE(isRequestLabel("CERTIFICATE"));
    EXPECT_FALSE(isRequestLabel(""));
}

TEST(PemDecode, LeavesNothingBehindWhenItFails) {
    Bytes out{1, 2, 3};
    EXPECT_FALSE(pemDecode("AAAABBBBCC!C\n", &out));
    EXPECT_TRUE(out.empty());
    out = {1, 2, 3};
    Refusal refusal;
    EXPECT_FALSE(pemDecode("AAAA\nBB=B\n", &out, &refusal));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(refusal.id, RefusalId::pemMalformedBase64);
    EXPECT_EQ(refusal.line, 2u);
}

TEST(KeyFileOptions, AllowWiderForms) {
    auto const key = parseOneAssimetricKey(encodePkcs8PrivateKey(ecKey()));
    ASSERT_NE(key, nullptr);
    Bytes const der = key->encodeToDerEncoded();
    EXPECT_EQ(refusalOfKey(view(der)).id, RefusalId::otherKind);
    auto const again = readPrivateKey(view(der), "", nullptr, {.traditionalDer = true});
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->equals(*key));

    std::string const cert = fileText("one");
    Refusal refusal;
    EXPECT_EQ(readPublicKey(cert, &refusal), nullptr);
    EXPECT_EQ(refusal.id, RefusalId::pemOtherLabel);
    auto const fromPem = readPublicKey(cert, nullptr, {.traditionalDer = false, .fromCertificates = true});
    ASSERT_NE(fromPem, nullptr);
    EXPECT_TRUE(fromPem->equals(*readCertFromStr(cert, nullptr)->parsePublicKey()));
    EXPECT_NE(readPublicKey(derOf(cert), nullptr, {.traditionalDer = false, .fromCertificates = true}),
              nullptr);
}

TEST(KeyFileOptions, CountInTheCertificateOfTheKey) {
    test::CertificateParts parts;
    Bytes const algorithm{0x06, 0x02, 0x2A, 0x03};
    parts.keyInfo = test::der::sequence(test::der::sequence(algorithm), test::der::bitString({1, 2, 3}));
    Bytes const der = parts.der();
    auto const place =
        static_cast<size_t>(std::search(der.begin(), der.end(), std::begin(algorithm), std::end(algorithm)) -
                            der.begin()) +
        2;
    for (bool const isPem : {false, true}) {
        Refusal const refusal = refusalOf([&](Refusal* asked) {
            Bytes const text = isPem ? encodePemType("CERTIFICATE", der) : der;
            EXPECT_EQ(readPublicKey(view(text), asked, {.traditionalDer = false, .fromCertificates = true}),
                      nullptr);
        });
        EXPECT_EQ(refusal.id, RefusalId::unknownKeyAlgorithm);
        EXPECT_EQ(refusal.offset, place);
        EXPECT_EQ(refusal.path, "subjectPublicKeyInfo");
        EXPECT_EQ(refusal.block, isPem ? 1u : 0u);
    }
}

TEST(WrittenPem, OfEveryFormIsReadBack) {
    Bytes const ec = encodePemTraditionalPrivateKey(ecKey());
    EXPECT_TRUE(view(ec).starts_with("-----BEGIN EC PRIVATE KEY-----\n"));
    auto const again = readPrivateKey(view(ec), "");
    ASSERT_NE(again, nullptr);
    RsaPrivateKey rsa;
    ASSERT_TRUE(rsa.generatePrivKey(getDefaultRng(), 2048));
    auto const priv = readPrivateKey(view(encodePemTraditionalPrivateKey(rsa)), "");
    ASSERT_NE(priv, nullptr);
    EXPECT_TRUE(priv->equals(rsa));
    auto const pub = readPublicKey(view(encodePemRsaPublicKey(rsa)));
    ASSERT_NE(pub, nullptr);
    EXPECT_TRUE(pub->equals(rsa));
    EXPECT_TRUE(encodePemRsaPublicKey(RsaPublicKey()).empty());
    EXPECT_TRUE(encodePemTraditionalPrivateKey(RsaPrivateKey()).empty());
    X25519PrivateKey x;
    ASSERT_TRUE(x.initPrivate(Bytes(32, 1)));
    EXPECT_TRUE(encodePemTraditionalPrivateKey(x).empty());
    std::string const request = fileText("request");
    auto const req = readReq(request);
    ASSERT_NE(req, nullptr);
    EXPECT_EQ(view(encodePemReq(*req)), request);
}

TEST(AgreeKeys, ComesToOneSecretOnBothSides) {
    auto const ours = parseOneAssimetricKey(encodePkcs8PrivateKey(ecKey()));
    EcPrivateKey other = ecKey();
    other.secret = bn64(11);
    auto const theirs = parseOneAssimetricKey(encodePkcs8PrivateKey(other));
    ASSERT_TRUE(ours && theirs);
    Bytes const secret = agreeKeys(*ours, *theirs->publicKey());
    EXPECT_EQ(secret.size(), 32u);
    EXPECT_EQ(secret, agreeKeys(*theirs, *ours));

    X25519PrivateKey a, b;
    ASSERT_TRUE(a.initPrivate(Bytes(32, 1)) && b.initPrivate(Bytes(32, 2)));
    EXPECT_EQ(agreeKeys(a, b), agreeKeys(b, a));
    EXPECT_EQ(agreeKeys(a, b), a.exchangeKeys(b.pub));

    Refusal refusal;
    EXPECT_TRUE(agreeKeys(a, *ours, &refusal).empty());
    EXPECT_EQ(refusal.id, RefusalId::keysDiffer);
    EcPublicKey p384;
    p384.curve = Curve::p384;
    EXPECT_TRUE(agreeKeys(*ours, p384, &refusal).empty());
    EXPECT_EQ(refusal.id, RefusalId::keysDiffer);
    X25519PublicKey small;
    small.pub = Bytes(32);
    EXPECT_TRUE(agreeKeys(a, small, &refusal).empty());
    EXPECT_EQ(refusal.id, RefusalId::pointNotOnCurve);
    Ed25519PrivateKey ed;
    ASSERT_TRUE(ed.initPrivate(Bytes(32, 1)));
    EXPECT_TRUE(agreeKeys(ed, ed, &refusal).empty());
    EXPECT_EQ(refusal.id, RefusalId::keyCannotAgree);
}

TEST(InputKind, HasANameForEach) {
    for (unsigned kind = 0; kind <= static_cast<unsigned>(InputKind::unknown); kind++)
        EXPECT_STRNE(getInputKindName(InputKind{kind}), "") << kind;
    EXPECT_STREQ(getInputKindName(InputKind{static_cast<unsigned>(InputKind::unknown) + 1}), "");
}

TEST(InputKind, IsToldByTheShape) {
    EXPECT_EQ(findInputKind(derOf(fileText("one"))), InputKind::certificate);
    EXPECT_EQ(findInputKind(derOf(fileText("request"))), InputKind::request);
    EXPECT_EQ(findInputKind(derOf(fileText("crl"))), InputKind::crl);
    EXPECT_EQ(findInputKind(fileText("crl")), InputKind::pem);
    EXPECT_EQ(findInputKind("-----BEGIN A-----\n"), InputKind::pem);
    EXPECT_EQ(findInputKind("\xFE\xED\xFE\xED\x01"), InputKind::javaKeystore);
    EXPECT_EQ(findInputKind("\xCE\xCE\xCE\xCE\x01"), InputKind::javaKeystore);
    EXPECT_EQ(findInputKind(derOf(keyText())), InputKind::privateKey);
    EXPECT_EQ(findInputKind(view(encodePkcs8PublicKey(ecKey()))), InputKind::publicKey);
    EXPECT_EQ(findInputKind(view(encodePkcs8EncryptedPrivateKey(ecKey(), "x", 1))),
              InputKind::encryptedPrivateKey);
    EXPECT_EQ(findInputKind(std::string_view("\x30\x80\0\0", 4)), InputKind::ber);
    EXPECT_EQ(findInputKind(std::string_view("\x30\0", 2)), InputKind::otherDer);
    EXPECT_EQ(findInputKind(std::string_view("\x01\x02\x03", 3)), InputKind::unknown);
}

TEST(InputKind, OfSignedObjectsIsThatOfTheFirstFields) {
    auto const kindOf = [](Bytes const& der) { return findInputKind(view(der)); };
    test::CertificateParts certificate;
    EXPECT_EQ(kindOf(certificate.der()), InputKind::certificate);
    Bytes truncated = certificate.der();
    truncated.pop_back();
    EXPECT_EQ(kindOf(truncated), InputKind::certificate);
    Bytes longer = certificate.der();
    longer.push_back(0);
    EXPECT_EQ(kindOf(longer), InputKind::certificate);
    certificate.version.clear();
    EXPECT_EQ(kindOf(certificate.der()), InputKind::certificate);
    test::CrlParts crl;
    EXPECT_EQ(kindOf(crl.der()), InputKind::crl);
    crl.version.clear();
    EXPECT_EQ(kindOf(crl.der()), InputKind::crl);
    EXPECT_EQ(kindOf(test::ReqParts().der()), InputKind::request);
    EXPECT_EQ(findInputKind({}), InputKind::empty);
    EXPECT_EQ(findInputKind("0123456789"), InputKind::text);
}

TEST(InputKind, OfNumbersAloneIsToldByHowManyThereAre) {
    auto const kindOf = [](unsigned count) {
        Bytes numbers;
        for (; count > 0; --count)
            numbers.insert(numbers.end(), {2, 1, 7});
        return findInputKind(view(test::der::element(0x30, numbers)));
    };
    EXPECT_EQ(kindOf(2), InputKind::rsaPublicKey);
    EXPECT_EQ(kindOf(3), InputKind::otherDer); // The parameters of DSA.
    EXPECT_EQ(kindOf(6), InputKind::otherDer); // A private key of DSA.
    EXPECT_EQ(kindOf(9), InputKind::rsaPrivateKey);
}

TEST(InputKind, PemTextWithinACertificateIsNoPem) {
    test::CertificateParts parts;
    std::string const block = "\n-----BEGIN A-----\nMAA=\n-----END A-----\n";
    parts.extensions = {
        test::der::extension("1.2.3", test::der::octetString(Bytes(block.begin(), block.end())))};
    EXPECT_EQ(findInputKind(view(parts.der())), InputKind::certificate);
}

TEST(ReadReq, AmongOthersIsFoundUnderEitherLabel) {
    std::string const others = fileText("one");
    std::string older = fileText("request");
    for (size_t at = 0; (at = older.find("CERTIFICATE REQUEST", at)) != std::string::npos; at += 20)
        older.insert(at, "NEW ");
    constexpr ReqFileOptions amongOthers{.amongOthers = true};
    Refusal refusal;
    EXPECT_EQ(readReq(others + older, &refusal), nullptr);
    EXPECT_EQ(refusal.id, RefusalId::pemOtherLabel);
    EXPECT_NE(readReq(others + older, nullptr, amongOthers), nullptr);
    EXPECT_NE(readReq(others + fileText("request"), nullptr, amongOthers), nullptr);
    EXPECT_NE(readReq(derOf(older), nullptr, amongOthers), nullptr);
    EXPECT_EQ(readReq(others, &refusal, amongOthers), nullptr);
    EXPECT_EQ(refusal.id, RefusalId::pemOtherLabel);
    older[older.find('\n') + 1] = '*';
    EXPECT_EQ(readReq(older, &refusal, amongOthers), nullptr);
    EXPECT_EQ(refusal.id, RefusalId::pemMalformedBase64);
    EXPECT_EQ(refusal.line, 2U);
}

} // namespace TEST_FILE
