#include "sealkit/mlkem_keys.h"

#include "sealkit/pem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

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
    EXPECT_EQ(refusal.id, RefusalId::unexpectedElement);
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

} // namespace
