#include "sealkit/pem.h"
#include "support/slow.h"

#include "sealkit/pkcs8.h"

#include "unit/keys/support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/mman.h>

namespace TEST_FILE {

using test::CapturedOutput;
using Bytes = std::vector<unsigned char>;

std::string pathOf(std::string const& name) {
    return std::string(SEALKIT_TEST_DATA) + "/vectors/keys/pem/" + name + ".pem";
}

std::string textOf(std::string const& name) {
    std::ifstream file(pathOf(name), std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(file), {}};
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

Bytes derOf(std::string const& text) {
    std::string_view rest = text, label, body;
    Bytes der;
    EXPECT_TRUE(parsePem(rest, &label, &body) && pemDecode(body, &der));
    return der;
}

std::string_view view(Bytes const& bytes) {
    return {reinterpret_cast<char const*>(bytes.data()), bytes.size()};
}

std::string withCrLf(std::string const& text) {
    std::string result;
    for (char const c : text)
        result += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return result;
}

/// The text with one character of the first body line replaced.
std::string corrupt(std::string text, char with) {
    text[text.find('\n') + 10] = with;
    return text;
}

Bytes decode(std::string_view body) {
    Bytes out;
    EXPECT_TRUE(pemDecode(body, &out)) << body;
    return out;
}

bool decodes(std::string_view body) {
    Bytes out;
    return pemDecode(body, &out);
}

struct Block {
    bool found;
    std::string label, body, rest;
};

Block firstBlock(std::string const& text) {
    std::string_view rest = text, label, body;
    bool const found = parsePem(rest, &label, &body);
    return {found, std::string(label), std::string(body), std::string(rest)};
}

// --- Framing ---

TEST(ParsePem, WalksTheBlocksInOrder) {
    std::string const text = "one\n"
                             "-----BEGIN FIRST-----\nAAAA\nBBBB\n-----END FIRST-----\n"
                             "two\n\n"
                             "-----BEGIN SECOND LABEL-----\nCCCC\n-----END SECOND LABEL-----\n"
                             "three\n";
    std::string_view rest = text, label, body;
    ASSERT_TRUE(parsePem(rest, &label, &body));
    EXPECT_EQ(label, "FIRST");
    EXPECT_EQ(body, "AAAA\nBBBB\n");
    EXPECT_EQ(rest.substr(0, 5), "two\n\n");
    ASSERT_TRUE(parsePem(rest, &label, &body));
    EXPECT_EQ(label, "SECOND LABEL");
    EXPECT_EQ(body, "CCCC\n");
    EXPECT_EQ(rest, "three\n");
    EXPECT_FALSE(parsePem(rest, &label, &body));
    EXPECT_EQ(rest, "three\n");
}

TEST(ParsePem, ViewsTheInput) {
    std::string const text = "-----BEGIN A-----\nx\n-----END A-----\n";
    std::string_view rest = text, label, body;
    ASSERT_TRUE(parsePem(rest, &label, &body));
    EXPECT_EQ(label.data(), text.data() + 11);
    EXPECT_EQ(body.data(), text.data() + 18);
    EXPECT_TRUE(rest.empty());
}

TEST(ParsePem, ABlockBeginsALine) {
    EXPECT_TRUE(firstBlock("-----BEGIN A-----\nx\n-----END A-----").found);
    EXPECT_TRUE(firstBlock("\n-----BEGIN A-----\nx\n-----END A-----").found);
    EXPECT_FALSE(firstBlock(" -----BEGIN A-----\nx\n-----END A-----").found);
    EXPECT_FALSE(firstBlock("------BEGIN A-----\nx\n-----END A-----").found);
    EXPECT_FALSE(firstBlock("-----BEGINA-----\nx\n-----END A-----").found);
    Block const block = firstBlock("see -----BEGIN A-----\nx\n-----BEGIN B-----\ny\n-----END B-----\n");
    EXPECT_EQ(block.label, "B");
    EXPECT_EQ(block.body, "y\n");
}

TEST(ParsePem, TheLabelEndsAtTheNextDashes) {
    EXPECT_EQ(firstBlock("-----BEGIN -----\nx\n-----END").found, false);
    EXPECT_EQ(firstBlock("-----BEGIN -----\nx\n-----END -----\n").label, "");
    EXPECT_EQ(firstBlock("-----BEGIN A - B-----trailing\nx\n-----END \n").label, "A - B");
    EXPECT_EQ(firstBlock("-----BEGIN A-----trailing\nx\n-----END \n").body, "x\n");
    EXPECT_FALSE(firstBlock("-----BEGIN A\nx\n").found);
    EXPECT_FALSE(firstBlock("-----BEGIN A----\nx\n----END A----\n").found);
}

TEST(ParsePem, ABlockHasAnEnd) {
    for (char const* text :
         {"", "\n", "text", "-----BEGIN A-----", "-----BEGIN A-----\n", "-----BEGIN A-----\nAAAA\n",
          "-----BEGIN A----- -----END A-----", "-----BEGIN A-----\nAAAA\n-----END",
          "-----BEGIN A-----\nAAAA\n-----BEGIN A-----\n"}) {
        Block const block = firstBlock(text);
        EXPECT_FALSE(block.found) << text;
        EXPECT_EQ(block.rest, text);
    }
}

TEST(ParsePem, TheLabelOfTheEndIsNotCompared) {
    Block const block = firstBlock("-----BEGIN A-----\nx\n-----END B-----\nrest");
    EXPECT_TRUE(block.found);
    EXPECT_EQ(block.label, "A");
    EXPECT_EQ(block.rest, "rest");
}

TEST(ParsePem, TheEndLineIsConsumedWithOrWithoutItsLineEnd) {
    EXPECT_EQ(firstBlock("-----BEGIN A-----\nx\n-----END A-----").rest, "");
    EXPECT_EQ(firstBlock("-----BEGIN A-----\nx\n-----END A-----  trailing\r\nrest").rest, "rest");
    EXPECT_EQ(firstBlock("-----BEGIN A-----\nx-----END A-----\nrest").body, "x");
    EXPECT_EQ(firstBlock("-----BEGIN A-----\n-----END A-----\nrest").body, "");
}

// --- Decoding ---

TEST(PemDecode, JoinsTheLines) {
    EXPECT_EQ(decode("QUJD\nREVG\n"), (Bytes{'A', 'B', 'C', 'D', 'E', 'F'}));
    EXPECT_EQ(decode("QUJD\nREVG"), (Bytes{'A', 'B', 'C', 'D', 'E', 'F'}));
    EXPECT_EQ(decode("QU\nJDR\n\nEVG\n\n"), (Bytes{'A', 'B', 'C', 'D', 'E', 'F'}));
    EXPECT_EQ(decode("QQ==\n"), (Bytes{'A'}));
    EXPECT_EQ(decode("QUI=\n"), (Bytes{'A', 'B'}));
    EXPECT_EQ(decode(""), Bytes{});
    EXPECT_EQ(decode("\n\r\n"), Bytes{});
}

TEST(PemDecode, TakesCrLfAndBlanksAroundLines) {
    EXPECT_EQ(decode("QUJD\r\nREVG\r\n"), decode("QUJDREVG"));
    EXPECT_EQ(decode("  QUJD \t\n\tREVG\r\n  \n"), decode("QUJDREVG"));
}

TEST(PemDecode, RefusesWhatIsNotBase64) {
    for (char const* body : {"QUJ", "QUJDR", "QU JD", "QUJ*", "QUJD=", "=QUJ", "QQ=A", "Q===", "QUJD-----",
                             "QUJ\xC4", "Proc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00\n\nQUJD\n"})
        EXPECT_FALSE(decodes(body)) << body;
    EXPECT_FALSE(decodes(std::string_view("QUJ\0", 4)));
}

// --- Encoding ---

std::string encoded(size_t size) {
    Bytes const pem = encodePemType("THE LABEL", Bytes(size, 0));
    return {pem.begin(), pem.end()};
}

TEST(EncodePemType, FramesLinesOf64Characters) {
    std::string const begin = "-----BEGIN THE LABEL-----\n", end = "-----END THE LABEL-----\n";
    std::string const line = std::string(64, 'A') + "\n";
    EXPECT_EQ(encoded(48), begin + line + end);
    EXPECT_EQ(encoded(49), begin + line + "AA==\n" + end);
    EXPECT_EQ(encoded(50), begin + line + "AAA=\n" + end);
    EXPECT_EQ(encoded(96), begin + line + line + end);
    EXPECT_EQ(encoded(1), begin + "AA==\n" + end);
    EXPECT_EQ(encoded(47), begin + std::string(63, 'A') + "=\n" + end);
}

TEST(EncodePemType, NothingGivesNothing) { EXPECT_TRUE(encodePemType("THE LABEL", {}).empty()); }

TEST(EncodePemType, IsReadBack) {
    for (size_t size = 1; size < 200; ++size) {
        Bytes der(size);
        for (size_t i = 0; i < size; ++i)
            der[i] = static_cast<unsigned char>(7 * i + size);
        Bytes const pem = encodePemType("X", der);
        EXPECT_EQ(derOf(std::string(view(pem))), der) << size;
    }
}

TEST(EncodePem, WritesWhatOpenSslWrote) {
    for (char const* name : {"one", "two"}) {
        std::unique_ptr<X509Certificate> const certificate = readCertFromStr(textOf(name));
        ASSERT_NE(certificate, nullptr);
        EXPECT_EQ(view(encodePemCertificate(*certificate)), textOf(name));
    }
    std::unique_ptr<X509Crl> const crl = readCrl(textOf("crl"));
    ASSERT_NE(crl, nullptr);
    EXPECT_EQ(view(encodePemCrl(*crl)), textOf("crl"));
    for (char const* name : {"rsa", "ec", "ed25519"}) {
        std::unique_ptr<PublicKey> const key = readPublicKey(textOf(name));
        ASSERT_NE(key, nullptr) << name;
        EXPECT_EQ(view(encodePemPkcs8PublicKey(*key)), textOf(name));
    }
}

// --- Loaders ---

TEST(ReadCert, TakesPemAndDer) {
    std::string const text = textOf("one");
    for (std::string const& form : {text, withCrLf(text), "Subject: one\n" + text + "more\n" + textOf("two"),
                                    std::string(view(derOf(text)))}) {
        std::unique_ptr<X509Certificate> const certificate = readCertFromStr(form);
        ASSERT_NE(certificate, nullptr);
        EXPECT_EQ(certificate->subject.commonName, "one");
    }
}

TEST(ReadCert, LooksAtTheFirstBlockAlone) {
    EXPECT_EQ(readCertFromStr(textOf("crl")), nullptr);
    EXPECT_EQ(readCertFromStr(textOf("crl") + textOf("one")), nullptr);
    EXPECT_EQ(readCertFromStr(corrupt(textOf("one"), '*') + textOf("two")), nullptr);
    EXPECT_EQ(readCertFromStr(corrupt(textOf("one"), 'z') + textOf("two")), nullptr);
    std::string trusted = textOf("one");
    trusted.replace(trusted.find("CERTIFICATE"), 11, "TRUSTED CERTIFICATE");
    EXPECT_EQ(readCertFromStr(trusted), nullptr);
}

TEST(ReadCert, NothingAndGarbageGiveNull) {
    EXPECT_EQ(readCertFromStr(""), nullptr);
    EXPECT_EQ(readCertFromStr("not a certificate"), nullptr);
    EXPECT_EQ(readCertFromStr("-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n"), nullptr);
    EXPECT_EQ(readCertFromStr(view(derOf(textOf("crl")))), nullptr);
    std::string const open = textOf("one").substr(0, 200);
    EXPECT_EQ(readCertFromStr(open), nullptr);
}

TEST(ReadCrl, TakesPemAndDerOfALabel) {
    std::string const text = textOf("crl");
    EXPECT_NE(readCrl(text), nullptr);
    EXPECT_NE(readCrl(withCrLf(text)), nullptr);
    EXPECT_NE(readCrl(view(derOf(text))), nullptr);
    EXPECT_EQ(readCrl(textOf("one")), nullptr);
    EXPECT_EQ(readCrl(textOf("one") + text), nullptr);
    EXPECT_EQ(readCrl(corrupt(text, '*')), nullptr);
    EXPECT_EQ(readCrl(view(derOf(textOf("one")))), nullptr);
    EXPECT_EQ(readCrl(""), nullptr);
}

TEST(ReadReq, TakesPemAndDerOfALabel) {
    std::string const text = textOf("request");
    std::unique_ptr<X509Req> const request = readReq(text);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->subject.commonName, "request");
    EXPECT_NE(readReq(withCrLf(text)), nullptr);
    EXPECT_NE(readReq(view(derOf(text))), nullptr);
    EXPECT_EQ(readReq(textOf("one")), nullptr);
    EXPECT_EQ(readReq(textOf("one") + text), nullptr);
    EXPECT_EQ(readReq(corrupt(text, '*')), nullptr);
    EXPECT_EQ(readReq(""), nullptr);
    std::string other = text;
    other.replace(other.find("CERTIFICATE REQUEST"), 19, "NEW CERTIFICATE REQUEST");
    EXPECT_EQ(readReq(other), nullptr);
}

std::vector<std::string> namesOf(std::vector<std::shared_ptr<X509Certificate>> const& chain) {
    std::vector<std::string> names;
    for (auto const& certificate : chain)
        names.push_back(certificate->subject.commonName);
    return names;
}

using Names = std::vector<std::string>;

TEST(ReadCertChain, KeepsTheOrderOfTheFileAndNamesEachLabel) {
    CapturedOutput const output;
    EXPECT_EQ(namesOf(readCertChain(textOf("two") + "text\n" + textOf("one"))), (Names{"two", "one"}));
    EXPECT_EQ(output.text(), "LABEL: CERTIFICATE\nLABEL: CERTIFICATE\n");
}

TEST(ReadCertChain, PassesOverOtherBlocks) {
    CapturedOutput const output;
    std::string const key = "-----BEGIN PRIVATE KEY-----\nnot base64 at all\n-----END PRIVATE KEY-----\n";
    EXPECT_EQ(namesOf(readCertChain(textOf("one") + key + textOf("two"))), (Names{"one", "two"}));
    EXPECT_EQ(output.text(), "LABEL: CERTIFICATE\nLABEL: PRIVATE KEY\nLABEL: CERTIFICATE\n");
    EXPECT_TRUE(readCertChain(key).empty());
}

TEST(ReadCertChain, ABrokenCertificateEmptiesIt) {
    CapturedOutput const output;
    std::string const one = textOf("one"), two = textOf("two");
    EXPECT_TRUE(readCertChain(one + two + corrupt(one, '*')).empty());
    EXPECT_TRUE(readCertChain(one + two + corrupt(one, 'z')).empty());
    EXPECT_TRUE(readCertChain(corrupt(one, '*') + one + two).empty());
    EXPECT_EQ(readCertChain(one + two).size(), 2u);
}

TEST(ReadCertChain, WithoutABlockItIsOneCertificate) {
    CapturedOutput const output;
    EXPECT_EQ(namesOf(readCertChain(view(derOf(textOf("one"))))), (Names{"one"}));
    EXPECT_TRUE(readCertChain("").empty());
    EXPECT_TRUE(readCertChain("garbage").empty());
    EXPECT_EQ(output.text(), "");
}

TEST(ReadPublicKey, TakesEachLabel) {
    std::unique_ptr<PublicKey> const rsa = readPublicKey(textOf("rsa"));
    std::unique_ptr<PublicKey> const pkcs1 = readPublicKey(textOf("rsa-pkcs1"));
    std::unique_ptr<PublicKey> const ec = readPublicKey(textOf("ec"));
    std::unique_ptr<PublicKey> const ed25519 = readPublicKey(textOf("ed25519"));
    ASSERT_TRUE(rsa && pkcs1 && ec && ed25519);
    EXPECT_EQ(rsa->keyType(), KeyType::RSA);
    EXPECT_TRUE(rsa->equals(*pkcs1));
    EXPECT_EQ(ec->keyType(), KeyType::EC);
    EXPECT_EQ(ed25519->keyType(), KeyType::Ed25519);
    std::unique_ptr<PublicKey> const der = readPublicKey(view(derOf(textOf("rsa"))));
    ASSERT_NE(der, nullptr);
    EXPECT_TRUE(der->equals(*rsa));
    EXPECT_NE(readPublicKey(withCrLf(textOf("ec"))), nullptr);
}

TEST(ReadPublicKey, LooksAtTheFirstBlockAlone) {
    EXPECT_EQ(readPublicKey(textOf("one")), nullptr);
    EXPECT_EQ(readPublicKey(textOf("one") + textOf("ec")), nullptr);
    EXPECT_EQ(readPublicKey(corrupt(textOf("ec"), '*') + textOf("ec")), nullptr);
    EXPECT_NE(readPublicKey(textOf("ec") + textOf("one")), nullptr);
}

TEST(ReadPublicKey, TheLabelSaysTheForm) {
    std::string pkcs1AsInfo = textOf("rsa-pkcs1"), infoAsPkcs1 = textOf("rsa");
    for (size_t at; (at = pkcs1AsInfo.find("RSA PUBLIC")) != std::string::npos;)
        pkcs1AsInfo.replace(at, 10, "PUBLIC");
    infoAsPkcs1.replace(infoAsPkcs1.find("PUBLIC"), 6, "RSA PUBLIC");
    EXPECT_EQ(readPublicKey(pkcs1AsInfo), nullptr);
    EXPECT_EQ(readPublicKey(infoAsPkcs1), nullptr);
    // Bare PKCS#1 without PEM is no SubjectPublicKeyInfo.
    EXPECT_EQ(readPublicKey(view(derOf(textOf("rsa-pkcs1")))), nullptr);
}

TEST(ReadPublicKey, APointWithoutItsCurveIsNoKey) {
    ECPoint base;
    BigNum p, n;
    getECParamsForP256(p, n, base);
    CapturedOutput const output;
    EXPECT_EQ(readPublicKey(view(encodePemType("EC PUBLIC KEY", base.toBin(32, false)))), nullptr);
    EXPECT_EQ(readPublicKey(view(encodePemType("EC PUBLIC KEY", derOf(textOf("ec"))))), nullptr);
    EXPECT_EQ(output.text(), "[ERR] unknown ec id\n[ERR] unknown ec id\n");
}

TEST(ReadPublicKey, NothingAndGarbageGiveNull) {
    EXPECT_EQ(readPublicKey(""), nullptr);
    EXPECT_EQ(readPublicKey("garbage"), nullptr);
    for (char const* label : {"PUBLIC KEY", "RSA PUBLIC KEY"})
        EXPECT_EQ(readPublicKey(view(encodePemType(label, {1, 2, 3}))), nullptr);
}

TEST(ReadFromFile, HandsTheContentsToTheLoader) {
    CapturedOutput const output;
    EXPECT_NE(readCertFromFile(pathOf("one")), nullptr);
    EXPECT_EQ(namesOf(readCertChainFromFile(pathOf("two"))), (Names{"two"}));
    EXPECT_NE(readCrlFromFile(pathOf("crl")), nullptr);
    EXPECT_NE(readReqFromFile(pathOf("request")), nullptr);
    EXPECT_NE(readPublicKeyFromFile(pathOf("ec")), nullptr);
    EXPECT_EQ(output.text(), "LABEL: CERTIFICATE\n");
}

TEST(ReadFromFile, AMissingFileIsAnEmptyOne) {
    std::string const missing = pathOf("missing");
    EXPECT_EQ(readCertFromFile(missing), nullptr);
    EXPECT_TRUE(readCertChainFromFile(missing).empty());
    EXPECT_EQ(readCrlFromFile(missing), nullptr);
    EXPECT_EQ(readReqFromFile(missing), nullptr);
    EXPECT_EQ(readPublicKeyFromFile(missing), nullptr);
    EXPECT_EQ(readCertFromFile(std::string(SEALKIT_TEST_DATA)), nullptr);
}

// --- Hostile text ---

TEST(Pem, TakesTimeInProportionToTheText) {
    size_t const size = test::lessWhenSlow(4u << 20, 1u << 16);
    auto const repeat = [size](std::string_view part) {
        std::string text;
        text.reserve(size + part.size());
        while (text.size() < size)
            text += part;
        return text;
    };
    CapturedOutput const output;
    for (std::string_view const part :
         {"-----BEGIN ", "\n-----BEGIN ", "-----", "-", "\n", "-----BEGIN A-----\n", "\n-----BEGIN A-----",
          "-----END A-----\n", "-----BEGIN A-----\n-----END ", " \t\r\n"}) {
        std::string const text = repeat(part);
        EXPECT_EQ(readCertFromStr(text), nullptr);
        EXPECT_TRUE(readCertChain(text).empty());
        EXPECT_EQ(readPublicKey(text), nullptr);
        EXPECT_EQ(readOneAssimetricKey(text), nullptr);
        EXPECT_EQ(readPrivateKey(text, ""), nullptr);
    }
    std::string const blocks = repeat("-----BEGIN A-----\n-----END A-----\n");
    EXPECT_TRUE(readCertChain(blocks).empty());
    EXPECT_EQ(readPrivateKey(blocks, ""), nullptr);
    for (std::string_view const part : {"A", "AAAA\n", "\n", " ", "A\r\n", "=", "*"}) {
        std::string const body = repeat(part);
        decodes(body);
        EXPECT_EQ(readCertFromStr("-----BEGIN CERTIFICATE-----\n" + body + "-----END CERTIFICATE-----\n"),
                  nullptr);
    }
}

TEST(Pem, DerOfMoreThan4GiBIsRefused) {
    if constexpr (sizeof(size_t) > 4) {
        // Its length modulo 2^32 is that of a certificate.
        Bytes const der = derOf(textOf("one"));
        size_t const size = (size_t(1) << 32) + der.size();
        void* const pages =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        ASSERT_NE(pages, MAP_FAILED);
        std::copy(der.begin(), der.end(), static_cast<unsigned char*>(pages));
        std::string_view const text(static_cast<char const*>(pages), size);
        ASSERT_NE(readCertFromStr(text.substr(0, der.size())), nullptr);
        EXPECT_EQ(readCertFromStr(text), nullptr);
        EXPECT_EQ(munmap(pages, size), 0);
    }
}

} // namespace TEST_FILE
