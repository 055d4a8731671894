#include "sealkit/mlkem_keys.h"

#include "sealkit/input_kind.h"
#include "sealkit/pem.h"
#include "sealkit/pkcs8.h"
#include "sealkit/rng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace TEST_FILE {

using Bytes = std::vector<unsigned char>;

Bytes const seed(mlkemSeedSize, 7);

std::string_view view(Bytes const& bytes) {
    return {reinterpret_cast<char const*>(bytes.data()), bytes.size()};
}

Bytes encodeSeed() { return encodeMlkemPrivateKey(std::span<unsigned char const, mlkemSeedSize>(seed)); }

bool isOurs(MLKEMDecap const& key) {
    MLKEMDecap ours;
    EXPECT_TRUE(ours.load(seed));
    return std::equal(std::begin(ours.secretKey), std::end(ours.secretKey), std::begin(key.secretKey));
}

Bytes encrypted(std::string_view password, unsigned iterations = 2) {
    return encodeMlkemEncryptedPrivateKey(std::span<unsigned char const, mlkemSeedSize>(seed), password,
                                          iterations);
}

TEST(MlkemKeys, AreReadBack) {
    Bytes const der = encodeSeed();
    MLKEMDecap key, fromDer, fromPem, fromSeed, fromExpanded;
    ASSERT_TRUE(parseMlkemPrivateKey(der, key, nullptr));
    EXPECT_TRUE(isOurs(key));
    EXPECT_TRUE(readMlkemPrivateKey(view(der), fromDer, nullptr) && isOurs(fromDer));
    Bytes const pem = encodePemType("PRIVATE KEY", der);
    EXPECT_TRUE(readMlkemPrivateKey("\xEF\xBB\xBF" + std::string(view(pem)), fromPem, nullptr) &&
                isOurs(fromPem));
    EXPECT_TRUE(readMlkemPrivateKey(view(seed), fromSeed, nullptr) && isOurs(fromSeed));
    Bytes const expanded(std::begin(key.secretKey), std::end(key.secretKey));
    EXPECT_TRUE(readMlkemPrivateKey(view(expanded), fromExpanded, nullptr) && isOurs(fromExpanded));

    Bytes const info = encodeMlkemPublicKey(key),
                expected(std::begin(key.publicKey), std::end(key.publicKey));
    Bytes pub;
    ASSERT_TRUE(parseMlkemPublicKey(info, pub, nullptr));
    EXPECT_EQ(pub, expected);
    for (Bytes const& form : {info, expected, encodePemType("PUBLIC KEY", info), der, pem, seed, expanded}) {
        Bytes read;
        EXPECT_TRUE(readMlkemPublicKey(view(form), read, nullptr));
        EXPECT_EQ(read, expected);
    }
}

TEST(MlkemKeys, SayWhyTheyAreRefused) {
    MLKEMDecap key;
    Bytes pub{1};
    Refusal refusal;
    Bytes der = encodeSeed();
    EXPECT_FALSE(parseMlkemPublicKey(der, pub, &refusal));
    EXPECT_EQ(refusal.id, RefusalId::otherKind);
    EXPECT_EQ(refusal.facts.back().value, "private key");
    EXPECT_FALSE(parseMlkemPrivateKey(encrypted("x"), key, &refusal));
    EXPECT_EQ(refusal.facts.back().value, "encrypted private key");
    EXPECT_FALSE(parseMlkemEncryptedPrivateKey(der, "x", key, &refusal));
    EXPECT_EQ(refusal.facts.back().value, "private key");
    EXPECT_EQ(pub, Bytes{1});
    der[17]++; // the last byte of the algorithm
    EXPECT_FALSE(parseMlkemPrivateKey(der, key, &refusal));
    EXPECT_EQ(refusal.id, RefusalId::unknownKeyAlgorithm);
    EXPECT_EQ(refusal.facts.back().value, "ML-KEM-1024");
    EXPECT_FALSE(parseMlkemPrivateKey({}, key, &refusal));
    EXPECT_EQ(refusal.id, RefusalId::emptyInput);
    EXPECT_FALSE(readMlkemPrivateKey(view(Bytes(2400)), key, &refusal));
    EXPECT_EQ(refusal.id, RefusalId::inconsistentKey);
    EXPECT_FALSE(readMlkemPrivateKey(view(Bytes(1184)), key, &refusal));
    EXPECT_EQ(refusal.id, RefusalId::otherKind);
    EXPECT_FALSE(readMlkemPrivateKey("-----BEGIN A-----\n-----END A-----\n", key, &refusal));
    EXPECT_EQ(refusal.id, RefusalId::pemWithoutBlock);
    EXPECT_FALSE(
        readMlkemPrivateKey("-----BEGIN PRIVATE KEY-----\n!\n-----END PRIVATE KEY-----\n", key, &refusal));
    EXPECT_EQ(refusal.id, RefusalId::pemMalformedBase64);
    EXPECT_EQ(refusal.line, 2u);
    EXPECT_FALSE(readMlkemPublicKey("-----BEGIN PUBLIC KEY-----\n", pub, &refusal));
    EXPECT_EQ(refusal.id, RefusalId::pemWithoutEnd);
}

/// The element with that tag and these contents, of 128 bytes to 64 KiB.
Bytes longElement(unsigned char tag, std::initializer_list<Bytes> contents) {
    Bytes content;
    for (Bytes const& part : contents)
        content.insert(content.end(), part.begin(), part.end());
    Bytes whole{tag, 0x82, static_cast<unsigned char>(content.size() >> 8),
                static_cast<unsigned char>(content.size())};
    whole.insert(whole.end(), content.begin(), content.end());
    return whole;
}

TEST(MlkemKeys, WithNumbersThatAreNotReducedAreRefused) {
    MLKEMDecap key;
    ASSERT_TRUE(key.load(seed));
    Bytes info = encodeMlkemPublicKey(key);
    size_t const start = info.size() - sizeof key.publicKey;
    info[start] = 0xFF;
    info[start + 1] |= 0x0F; // The first coefficient is 4095.
    Bytes const raw(info.begin() + static_cast<ptrdiff_t>(start), info.end());
    ASSERT_TRUE(MLKEMEncap().encap(raw).empty());
    Bytes pub{1};
    Refusal refusal;
    EXPECT_FALSE(parseMlkemPublicKey(info, pub, &refusal));
    EXPECT_EQ(refusal.id, RefusalId::publicKeyOutOfRange);
    EXPECT_EQ(refusal.offset, start);
    for (Bytes const& text : {raw, info, encodePemType("PUBLIC KEY", info)}) {
        refusal = {};
        EXPECT_FALSE(readMlkemPublicKey(view(text), pub, &refusal));
        EXPECT_EQ(refusal.id, RefusalId::publicKeyOutOfRange);
    }
    EXPECT_EQ(pub, Bytes{1});
}

TEST(MlkemKeys, TellWhatTheirContainerHolds) {
    MLKEMDecap key;
    MlkemKeyForm form;
    ASSERT_TRUE(parseMlkemPrivateKey(encodeSeed(), key, nullptr, &form));
    EXPECT_TRUE(form.hasSeed && !form.hasExpandedKey);
    EXPECT_EQ(Bytes(std::begin(form.seed), std::end(form.seed)), seed);

    Bytes const header = [] {
        Bytes der = encodeSeed();
        return Bytes(der.begin() + 2, der.begin() + 18); // The version and the algorithm.
    }();
    Bytes const expanded = longElement(0x04, {Bytes(std::begin(key.secretKey), std::end(key.secretKey))});
    Bytes both{0x04, mlkemSeedSize};
    both.insert(both.end(), seed.begin(), seed.end());
    ASSERT_TRUE(parseMlkemPrivateKey(longElement(0x30, {header, longElement(0x04, {expanded})}), key, nullptr,
                                     &form));
    EXPECT_TRUE(!form.hasSeed && form.hasExpandedKey && isOurs(key));
    ASSERT_TRUE(parseMlkemPrivateKey(
        longElement(0x30, {header, longElement(0x04, {longElement(0x30, {both, expanded})})}), key, nullptr,
        &form));
    EXPECT_TRUE(form.hasSeed && form.hasExpandedKey && isOurs(key));
    EXPECT_EQ(Bytes(std::begin(form.seed), std::end(form.seed)), seed);
}

TEST(MlkemKeys, AreReadUnderTheirPassword) {
    Bytes const der = encrypted("secret");
    Bytes const pem = encodePemType("ENCRYPTED PRIVATE KEY", der);
    EXPECT_EQ(findInputKind(view(der)), InputKind::encryptedPrivateKey);
    EXPECT_NE(encrypted("secret"), der); // Salt and IV are new ones.
    MLKEMDecap key, fromDer, fromPem, plain;
    MlkemKeyForm form;
    Refusal refusal;
    ASSERT_TRUE(parseMlkemEncryptedPrivateKey(der, "secret", key, &refusal, &form)) << refusal.str();
    EXPECT_TRUE(isOurs(key) && form.hasSeed && !form.hasExpandedKey);
    EXPECT_TRUE(readMlkemPrivateKey(view(der), "secret", fromDer, nullptr) && isOurs(fromDer));
    EXPECT_TRUE(readMlkemPrivateKey(view(pem), "secret", fromPem, nullptr) && isOurs(fromPem));
    EXPECT_TRUE(readMlkemPrivateKey(view(encodeSeed()), "unneeded", plain, nullptr) && isOurs(plain));
    Bytes pub;
    for (Bytes const& text : {der, pem}) {
        EXPECT_TRUE(readMlkemPublicKey(view(text), "secret", pub, nullptr));
        EXPECT_EQ(pub, Bytes(std::begin(key.publicKey), std::end(key.publicKey)));
        EXPECT_FALSE(readMlkemPublicKey(view(text), pub, &refusal));
        EXPECT_EQ(refusal.id, RefusalId::passwordRequired);
        EXPECT_FALSE(readMlkemPublicKey(view(text), "other", pub, &refusal));
        EXPECT_EQ(refusal.id, RefusalId::wrongPassword);
    }
    EXPECT_TRUE(encrypted("secret", 0).empty());
}

TEST(MlkemKeys, TellAWrongPasswordFromDamage) {
    auto const refusalOf = [](Bytes const& der, std::string_view password) {
        MLKEMDecap key;
        Refusal refusal;
        EXPECT_FALSE(readMlkemPrivateKey(view(der), password, key, &refusal));
        return refusal;
    };
    Bytes const der = encrypted("secret");
    for (char const* password : {"", "Secret", "secret ", "other"})
        EXPECT_EQ(refusalOf(der, password).id, RefusalId::wrongPassword) << password;
    MLKEMDecap key;
    Refusal refusal;
    EXPECT_FALSE(readMlkemPrivateKey(view(der), key, &refusal));
    EXPECT_EQ(refusal.id, RefusalId::passwordRequired);

    Bytes const shorter(der.begin(), der.end() - 1);
    EXPECT_EQ(refusalOf(shorter, "secret").id, RefusalId::truncatedElement);
    Bytes damaged = der;
    damaged[damaged.size() - 97]--; // The length of the ciphertext of 96 bytes.
    damaged[2]--;
    damaged.pop_back();
    ASSERT_EQ(damaged[2], damaged.size() - 3);
    EXPECT_EQ(refusalOf(damaged, "secret").id, RefusalId::malformedCiphertext);

    // A key of another algorithm under the right password, and a damaged one.
    EcPrivateKey ec;
    ec.curve = Curve::p256;
    ASSERT_TRUE(ec.generatePrivKey(getDefaultRng()));
    refusal = refusalOf(encodePkcs8EncryptedPrivateKey(ec, "secret", 2), "secret");
    EXPECT_EQ(refusal.id, RefusalId::unknownKeyAlgorithm);
    EXPECT_NE(refusal.path.find("decrypted key"), std::string::npos) << refusal.path;
    std::unique_ptr<PrivateKey> const general =
        parsePkcs8EncryptedPrivateKey(der, "secret", &refusal); // No key of keys.h.
    EXPECT_EQ(general, nullptr);
    EXPECT_EQ(refusal.id, RefusalId::unknownKeyAlgorithm);
}

TEST(MlkemKeys, ContainersAreNotTakenForRawBytes) {
    Bytes const pem = encodePemType("PRIVATE KEY", encodeSeed());
    for (size_t size : {2400, 1184}) {
        std::string text(view(pem));
        text.insert(0, std::string(size - text.size() - 1, '#') + "\n");
        ASSERT_EQ(text.size(), size);
        MLKEMDecap key;
        Bytes pub;
        EXPECT_TRUE(readMlkemPrivateKey(text, key, nullptr) && isOurs(key));
        EXPECT_TRUE(readMlkemPublicKey(text, pub, nullptr));
        EXPECT_EQ(pub, Bytes(std::begin(key.publicKey), std::end(key.publicKey)));
    }
    // A OneAsymmetricKey of an algorithm that is not known here, which has the length of a seed.
    Bytes der{0x30, 62, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06, 0x03, 0x2B, 0x65, 0x71, 0x04, 50};
    der.resize(mlkemSeedSize);
    MLKEMDecap key;
    Refusal refusal;
    EXPECT_FALSE(readMlkemPrivateKey(view(der), key, &refusal));
    EXPECT_EQ(refusal.id, RefusalId::unknownKeyAlgorithm);
}

TEST(MlkemKeys, HaveTheKindsOfTheirContainers) {
    MLKEMDecap key;
    ASSERT_TRUE(key.load(seed));
    EXPECT_EQ(findInputKind(view(encodeSeed())), InputKind::privateKey);
    EXPECT_EQ(findInputKind(view(encodeMlkemPublicKey(key))), InputKind::publicKey);
}

} // namespace TEST_FILE
