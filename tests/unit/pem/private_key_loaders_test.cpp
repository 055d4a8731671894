#include "sealkit/pem.h"
#include "sealkit/pkcs8.h"

#include "unit/keys/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace TEST_FILE {

using test::CapturedOutput;
using Bytes = std::vector<unsigned char>;

std::string pathOf(std::string const& name) {
    return std::string(SEALKIT_TEST_DATA) + "/vectors/keys/" + name + ".pem";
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

std::string stringOf(Bytes const& bytes) { return {bytes.begin(), bytes.end()}; }

/// The text with one character of the first body line replaced by one that is not base64.
std::string corrupt(std::string text) {
    text[text.find('\n') + 10] = '*';
    return text;
}

std::string withLabel(std::string text, std::string const& from, std::string const& to) {
    for (size_t at = text.find(from); at != text.npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string const rsa = textOf("private/openssl-pkcs8-rsa"), ed = textOf("private/openssl-ed25519"),
                  ec = textOf("private/openssl-pkcs8-prime256v1"),
                  bareRsa = textOf("private/openssl-traditional-rsa"),
                  bareEc = textOf("private/openssl-traditional-prime256v1"), certificate = textOf("pem/one");

bool isKey(std::unique_ptr<PrivateKey> const& key, KeyType type) {
    return key != nullptr && key->keyType() == type;
}

TEST(ReadOneAssimetricKey, TakesTheFirstBlockOfItsLabel) {
    EXPECT_TRUE(isKey(readOneAssimetricKey(rsa), KeyType::RSA));
    EXPECT_TRUE(isKey(readOneAssimetricKey(ed + rsa), KeyType::Ed25519));
    EXPECT_TRUE(isKey(readOneAssimetricKey(certificate + bareRsa + bareEc + ec), KeyType::EC));
    EXPECT_EQ(readOneAssimetricKey(bareRsa), nullptr);
    EXPECT_EQ(readOneAssimetricKey(certificate), nullptr);
    EXPECT_EQ(readOneAssimetricKey(withLabel(rsa, "PRIVATE KEY", "ANY PRIVATE KEY")), nullptr);
    EXPECT_EQ(readOneAssimetricKey(corrupt(rsa) + ed), nullptr);
    EXPECT_EQ(readOneAssimetricKey(withLabel(bareRsa, "RSA PRIVATE", "PRIVATE") + ed), nullptr);
}

TEST(ReadOneAssimetricKey, TakesNoDer) {
    EXPECT_EQ(readOneAssimetricKey(stringOf(derOf(rsa))), nullptr);
    EXPECT_EQ(readOneAssimetricKey(""), nullptr);
    EXPECT_EQ(readOneAssimetricKey("garbage"), nullptr);
}

TEST(ReadPrivateKey, TakesEachLabelAndDer) {
    EXPECT_TRUE(isKey(readPrivateKey(rsa, ""), KeyType::RSA));
    EXPECT_TRUE(isKey(readPrivateKey(ed, ""), KeyType::Ed25519));
    EXPECT_TRUE(isKey(readPrivateKey(bareRsa, ""), KeyType::RSA));
    EXPECT_TRUE(isKey(readPrivateKey(bareEc, ""), KeyType::EC));
    EXPECT_TRUE(isKey(readPrivateKey(rsa, "a password that is not needed"), KeyType::RSA));
    EXPECT_TRUE(isKey(readPrivateKey(stringOf(derOf(rsa)), ""), KeyType::RSA));
    EXPECT_TRUE(isKey(readPrivateKey(withLabel(rsa, "\n", "\r\n"), ""), KeyType::RSA));
    EXPECT_TRUE(readPrivateKey(rsa, "")->equals(*readPrivateKey(bareRsa, "")));
}

TEST(ReadPrivateKey, PassesOverBlocksWithOtherLabels) {
    EXPECT_TRUE(isKey(readPrivateKey(certificate + rsa, ""), KeyType::RSA));
    EXPECT_TRUE(
        isKey(readPrivateKey("text\n" + certificate + "text\n" + certificate + bareEc, ""), KeyType::EC));
    EXPECT_TRUE(
        isKey(readPrivateKey(withLabel(rsa, "PRIVATE KEY", "ANY PRIVATE KEY") + ed, ""), KeyType::Ed25519));
    EXPECT_TRUE(
        isKey(readPrivateKey(withLabel(ec, "PRIVATE KEY", "private key") + ed, ""), KeyType::Ed25519));
    EXPECT_TRUE(isKey(readPrivateKey(corrupt(certificate) + ed, ""), KeyType::Ed25519));
    EXPECT_TRUE(isKey(readPrivateKey(textOf("private/openssl-behind-its-parameters"), ""), KeyType::EC));
    EXPECT_EQ(readPrivateKey(certificate, ""), nullptr);
    EXPECT_EQ(readPrivateKey(certificate + "text\n", ""), nullptr);
}

TEST(ReadPrivateKey, WhatStandsBehindTheLastBlockIsDer) {
    EXPECT_TRUE(isKey(readPrivateKey(certificate + stringOf(derOf(ed)), ""), KeyType::Ed25519));
}

TEST(ReadPrivateKey, TheFirstBlockOfAKeyDecides) {
    EXPECT_TRUE(isKey(readPrivateKey(ed + rsa, ""), KeyType::Ed25519));
    EXPECT_EQ(readPrivateKey(corrupt(rsa) + ed, ""), nullptr);
    EXPECT_EQ(readPrivateKey(corrupt(bareRsa) + ed, ""), nullptr);
    EXPECT_EQ(readPrivateKey(corrupt(bareEc) + ed, ""), nullptr);
    // Keys under labels of others.
    EXPECT_EQ(readPrivateKey(withLabel(bareRsa, "RSA PRIVATE", "EC PRIVATE") + ed, ""), nullptr);
    EXPECT_EQ(readPrivateKey(withLabel(bareEc, "EC PRIVATE", "RSA PRIVATE") + ed, ""), nullptr);
    EXPECT_EQ(readPrivateKey(withLabel(bareRsa, "RSA PRIVATE", "PRIVATE") + ed, ""), nullptr);
    EXPECT_EQ(readPrivateKey(withLabel(rsa, "PRIVATE", "RSA PRIVATE") + ed, ""), nullptr);
}

TEST(ReadPrivateKey, TakesBerOnRequestAlone) {
    KeyFileOptions wide;
    wide.traditionalDer = true;
    wide.forms = FormRules::standard;
    for (auto const& [text, label] :
         {std::pair(ec, "PRIVATE KEY"), {bareRsa, "RSA PRIVATE KEY"}, {bareEc, "EC PRIVATE KEY"}}) {
        Bytes ber{0x30, 0x80};
        Bytes const der = derOf(text);
        asn1::blob const content = asn1::parser(asn1::blob(der)).value();
        ber.insert(ber.end(), content.begin(), content.end());
        ber.insert(ber.end(), 2, 0);
        auto const key = readPrivateKey(text, "");
        ASSERT_NE(key, nullptr);
        for (std::string const& file : {stringOf(encodePemType(label, ber)), stringOf(ber)}) {
            Refusal refusal;
            EXPECT_EQ(readPrivateKey(file, "", &refusal), nullptr);
            EXPECT_EQ(refusal.id, RefusalId::indefiniteLength);
            auto const read = readPrivateKey(file, "", &refusal, wide);
            ASSERT_NE(read, nullptr) << refusal.str();
            EXPECT_EQ(encodePkcs8PrivateKey(*read), encodePkcs8PrivateKey(*key));
        }
    }
}

TEST(ReadPrivateKey, NothingAndGarbageGiveNull) {
    CapturedOutput const output;
    for (char const* text :
         {"", "\n", "garbage", "-----BEGIN PRIVATE KEY-----\n-----END PRIVATE KEY-----\n",
          "-----BEGIN PRIVATE KEY-----\nAAAA\n", "-----BEGIN RSA PRIVATE KEY-----\n-----END "})
        EXPECT_EQ(readPrivateKey(text, ""), nullptr) << text;
    EXPECT_EQ(output.text(), "");
}

TEST(ReadPrivateKeyFromFile, HandsTheContentsToTheLoader) {
    CapturedOutput const output;
    EXPECT_TRUE(isKey(readPrivateKeyFromFile(pathOf("private/openssl-ed25519"), ""), KeyType::Ed25519));
    EXPECT_EQ(readPrivateKeyFromFile(pathOf("pem/one"), ""), nullptr);
    EXPECT_EQ(readPrivateKeyFromFile(pathOf("missing"), ""), nullptr);
    EXPECT_EQ(output.text(), "");
}

TEST(EncodePemPkcs8PrivateKey, IsReadBack) {
    for (std::string const& text : {rsa, ec, ed}) {
        std::unique_ptr<PrivateKey> const key = readPrivateKey(text, "");
        ASSERT_NE(key, nullptr);
        std::string const pem = stringOf(encodePemPkcs8PrivateKey(*key));
        EXPECT_EQ(pem, stringOf(encodePemType("PRIVATE KEY", encodePkcs8PrivateKey(*key))));
        std::unique_ptr<PrivateKey> const again = readPrivateKey(pem, "");
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->encodeToDerEncoded(), key->encodeToDerEncoded());
    }
}

// --- Encrypted keys ---

std::string const password = "sealkit";
std::string const encrypted = textOf("private/encrypted/pkcs8-ed25519"),
                  encryptedRsa = textOf("private/encrypted/traditional-rsa512"),
                  encryptedEc = textOf("private/encrypted/traditional-prime192v1");

TEST(ReadPrivateKey, DecryptsEachForm) {
    struct {
        std::string text;
        char const* plain;
    } const cases[] = {
        {encrypted, "openssl-ed25519"},
        {stringOf(derOf(encrypted)), "openssl-ed25519"},
        {encryptedRsa, "openssl-pkcs8-rsa512"},
        {encryptedEc, "openssl-pkcs8-prime192v1"},
        {withLabel(encryptedRsa, "\n", "\r\n"), "openssl-pkcs8-rsa512"},
        {certificate + encrypted, "openssl-ed25519"},
        {certificate + stringOf(derOf(encrypted)), "openssl-ed25519"},
    };
    for (auto const& c : cases) {
        std::unique_ptr<PrivateKey> const key = readPrivateKey(c.text, password);
        ASSERT_NE(key, nullptr) << c.plain;
        EXPECT_EQ(encodePkcs8PrivateKey(*key),
                  encodePkcs8PrivateKey(*readPrivateKey(textOf(std::string("private/") + c.plain), "")));
        EXPECT_EQ(readPrivateKey(c.text, "another"), nullptr) << c.plain;
        EXPECT_EQ(readPrivateKey(c.text, ""), nullptr) << c.plain;
        EXPECT_EQ(readPrivateKey(c.text, password + "x"), nullptr) << c.plain;
    }
    EXPECT_TRUE(
        isKey(readPrivateKeyFromFile(pathOf("private/encrypted/pkcs8-ed25519"), password), KeyType::Ed25519));
    EXPECT_EQ(readPrivateKeyFromFile(pathOf("private/encrypted/pkcs8-ed25519"), ""), nullptr);
}

TEST(ReadPrivateKey, AnEncryptedKeyThatDoesNotOpenIsTheLast) {
    EXPECT_EQ(readPrivateKey(encrypted + ed, "another"), nullptr);
    EXPECT_EQ(readPrivateKey(encryptedRsa + ed, "another"), nullptr);
    EXPECT_EQ(readPrivateKey(encryptedEc + ed, "another"), nullptr);
    EXPECT_EQ(readPrivateKey(corrupt(encrypted) + ed, password), nullptr);
}

TEST(ReadPrivateKey, EachLabelHasItsOwnEncryption) {
    EXPECT_EQ(readPrivateKey(withLabel(encrypted, "ENCRYPTED PRIVATE", "PRIVATE"), password), nullptr);
    EXPECT_EQ(readPrivateKey(withLabel(encryptedRsa, "RSA PRIVATE", "PRIVATE"), password), nullptr);
    EXPECT_EQ(readPrivateKey(withLabel(encryptedRsa, "RSA PRIVATE", "ENCRYPTED PRIVATE"), password), nullptr);
    EXPECT_EQ(readPrivateKey(withLabel(encryptedRsa, "RSA PRIVATE", "EC PRIVATE"), password), nullptr);
    EXPECT_EQ(readPrivateKey(withLabel(rsa, "PRIVATE", "ENCRYPTED PRIVATE") + ed, password), nullptr);
    // The header stands at the very beginning of the body.
    EXPECT_EQ(readPrivateKey(withLabel(encryptedRsa, "Proc-Type:", "\nProc-Type:"), password), nullptr);
    EXPECT_EQ(readOneAssimetricKey(encrypted), nullptr);
}

TEST(EncodePemPkcs8EncryptedPrivateKey, IsReadBackUnderItsPassword) {
    for (std::string const& text : {rsa, ec, ed}) {
        std::unique_ptr<PrivateKey> const key = readPrivateKey(text, "");
        std::string const pem = stringOf(encodePemPkcs8EncryptedPrivateKey(*key, password));
        EXPECT_EQ(pem.substr(0, 38), "-----BEGIN ENCRYPTED PRIVATE KEY-----\n");
        std::unique_ptr<PrivateKey> const again = readPrivateKey(pem, password);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->encodeToDerEncoded(), key->encodeToDerEncoded());
        EXPECT_EQ(readPrivateKey(pem, "another"), nullptr);
        EXPECT_NE(stringOf(encodePemPkcs8EncryptedPrivateKey(*key, password)), pem) << "a fresh salt";
    }
    EXPECT_TRUE(encodePemPkcs8EncryptedPrivateKey(Ed25519PrivateKey(), password).empty());
}

TEST(EncodePemPkcs8EncryptedPrivateKey, Asks2048Iterations) {
    Bytes const der = derOf(stringOf(encodePemPkcs8EncryptedPrivateKey(*readPrivateKey(ed, ""), password)));
    Bytes const count{0x02, 0x02, 0x08, 0x00};
    // Behind the two algorithms and the salt.
    ASSERT_GT(der.size(), 58u);
    EXPECT_NE(std::search(der.begin(), der.begin() + 64, count.begin(), count.end()), der.begin() + 64);
}

} // namespace TEST_FILE
