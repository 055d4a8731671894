"""The verb kem, and show for its keys."""
import base64
import hashlib
import pathlib
import stat
import subprocess
import textwrap
import unittest

from support import PROGRAM, ProgramTest, TerminalSession, openssl, some

PASSWORD = "correct horse"
VECTORS = pathlib.Path(__file__).resolve().parents[1] / "vectors/wycheproof"


def der(tag, *contents):
    content = b"".join(contents)
    size = len(content)
    length = bytes([size]) if size < 128 else bytes([0x82, size >> 8, size & 255])
    return bytes([tag]) + length + content


def pem(label, content):
    lines = "\n".join(textwrap.wrap(base64.b64encode(content).decode(), 64))
    return f"-----BEGIN {label}-----\n{lines}\n-----END {label}-----\n"


def elements(content):
    """The elements of DER: (tag, whole, content) of each."""
    while content:
        size, start = content[1], 2
        if size > 127:
            start += size & 127
            size = int.from_bytes(content[2:start], "big")
        yield content[0], content[:start + size], content[start:start + size]
        content = content[start + size:]


ALGORITHM = der(0x30, bytes.fromhex("0609608648016503040402"))


def pkcs8(choice, algorithm=ALGORITHM, version=b"\x02\x01\x00", rest=b""):
    return der(0x30, version, algorithm, der(0x04, choice), rest)


def public_info(key, algorithm=ALGORITHM):
    return der(0x30, algorithm, der(0x03, b"\0" + key))


def first_valid(file, *names):
    """The named values of the first group of FILE that makes a valid case."""
    case = {}
    for line in (VECTORS / file).read_text().splitlines():
        name, _, value = line.partition(" = ")
        if name == "case":
            case = {}
        case[name] = value
        if name == "result" and value == "valid" and not case.get("flags"):
            return [bytes.fromhex(case[name]) for name in names]
    raise AssertionError(file)


class KemTest(ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A key, a ciphertext and its secret of Wycheproof's; the expanded key of that seed is asked of the program.
        cls.seed, cls.ciphertext, cls.secret = first_valid("mlkem_768.txt", "seed", "c", "K")
        cls.write("known.seed", cls.seed)
        cls.write("known.kem", cls.ciphertext)
        cls.public = cls.raw("kem", "public", "known.seed")
        cls.write("known.pub", cls.public)
        other_seed, cls.expanded = first_valid("mlkem_768_keygen_seed.txt", "seed", "dk")
        cls.write("other.seed", other_seed)
        cls.write("other.key", cls.expanded)
        cls.other_seed = other_seed
        cls.new_key("ec")
        cls.write("password", PASSWORD + "\n")

    @classmethod
    def raw(cls, *arguments, stdin=b""):
        return subprocess.run([*PROGRAM, *map(str, arguments)], input=stdin, capture_output=True, cwd=cls.dir, env=cls.environment,
                              check=True, timeout=120).stdout

    def mode(self, path):
        return stat.S_IMODE((self.dir / path).stat().st_mode)

    def content(self, path):
        return (self.dir / path).read_bytes()

    def complaint(self, *arguments, status=2, **options):
        result = self.expect(status, "kem", *arguments, **options)
        self.assertEqual(result.out, "")
        return result.err

    # Keys.

    def test_new_keys_are_pkcs8_for_their_owner(self):
        self.assertEqual(self.expect(0, "kem", "new", "-o", "new.key").out, "")
        self.assertEqual(self.mode("new.key"), 0o600)
        text = self.content("new.key").decode()
        self.assertTrue(text.startswith("-----BEGIN PRIVATE KEY-----\n") and text.endswith("\n-----END PRIVATE KEY-----\n"), text)
        content = base64.b64decode("".join(text.splitlines()[1:-1]))
        self.assertEqual(content, pkcs8(der(0x80, content[-64:])))
        openssl("asn1parse", "-in", self.dir / "new.key")
        public = self.expect(0, "kem", "public", "new.key").out
        self.assertEqual(self.expect(0, "kem", "public", "-", stdin=content[-64:]).out, public)
        self.agree("new.key", self.write("new.pub", public))
        self.assertNotEqual(self.expect(0, "kem", "new").out, text)

    def test_public_keys(self):
        expected = pem("PUBLIC KEY", public_info(self.expanded[1152:2336])).encode()
        for path in ("other.key", "other.seed"):
            self.assertEqual(self.raw("kem", "public", path), expected)
        self.assertEqual(self.raw("kem", "public", stdin=self.expanded), expected)
        self.expect(0, "kem", "public", "other.key", "-o", "other.pub")
        self.assertEqual(self.content("other.pub"), expected)
        self.assertEqual(self.mode("other.pub"), 0o644)

    def test_every_form_of_a_secret_key(self):
        expanded, seed = der(0x04, self.expanded), der(0x80, self.other_seed)
        both = der(0x30, der(0x04, self.other_seed), expanded)
        public = public_info(self.expanded[1152:2336])
        forms = [pkcs8(expanded), pkcs8(seed), pkcs8(both), pkcs8(seed, version=b"\x02\x01\x01", rest=der(0x81, b"\0" + public)),
                 pkcs8(seed, rest=der(0xA0)), self.expanded, self.other_seed]
        expected = pem("PUBLIC KEY", public)
        for index, form in some(enumerate(forms)):
            with self.subTest(form=index):
                self.assertEqual(self.expect(0, "kem", "public", stdin=form).out, expected)
        for before in (b"", b"\xef\xbb\xbf", b"Key of mine\n", openssl("x509", "-in", self.issue("mine", key=self.dir / "ec.key"), "-text", "-noout")):
            text = before + pem("PRIVATE KEY", pkcs8(both)).encode().replace(b"\n", b"\r\n")
            self.assertEqual(self.expect(0, "kem", "public", "-", stdin=text).out, expected)
        behind = pem("PUBLIC KEY", public_info(self.expanded[1152:2336])) + pem("CERTIFICATE", b"") + pem("PRIVATE KEY", pkcs8(both))
        self.assertEqual(self.expect(0, "kem", "public", "-", stdin=behind.encode()).out, expected)

    def test_secret_keys_that_are_none(self):
        expanded, seed = der(0x04, self.expanded), der(0x80, self.other_seed)
        damaged = bytearray(self.expanded)
        damaged[2336] ^= 1
        unreduced = bytearray(self.expanded)
        unreduced[1152:1155] = b"\xff\xff\xff"
        both = der(0x30, der(0x04, bytes(64)), expanded)
        ec = base64.b64decode("".join(self.content("ec.key").decode().splitlines()[1:-1]))
        cases = [
            (pkcs8(der(0x04, damaged)), "are inconsistent"),
            (bytes(damaged), "are inconsistent"),
            (bytes(unreduced), "are inconsistent"),
            (pkcs8(both), "are inconsistent"),
            (pkcs8(der(0x04, self.expanded[1:])), "wrong number of bytes"),
            (pkcs8(der(0x80, self.seed[1:])), "wrong number of bytes"),
            (pkcs8(der(0x80)), "wrong number of bytes"),
            (pkcs8(der(0x30, der(0x04, self.seed))), "required element is missing"),
            (pkcs8(der(0x30, der(0x04, self.seed), expanded, expanded)), "another type is required"),
            (pkcs8(seed + seed), "Bytes follow the end"),
            (pkcs8(b""), "required element is missing"),
            (pkcs8(self.expanded), "privateKey"),
            (pkcs8(seed, algorithm=der(0x30, bytes.fromhex("0609608648016503040403"))), "not supported"),
            (pkcs8(seed, algorithm=der(0x30, bytes.fromhex("06096086480165030404020500"))), "parameters of the key"),
            (ec, "not supported"),
            (pkcs8(seed) + b"\0", "Bytes follow the end"),
            (pkcs8(seed)[:-1], "longer than the bytes"),
            (pkcs8(seed, rest=der(0x04)), "another type is required"),
            (self.expanded + b"\n", "another kind"),
            (b"", "The input is empty"),
            (self.expanded[1152:2336], "found: a public key"),
            (self.public, "no PEM block of the expected kind"),
            (pem("ENCRYPTED PRIVATE KEY", seed).encode(), "another kind"),
            (pem("X509 CRL", seed).encode(), "no PEM block of the expected kind"),
            (b"-----BEGIN PRIVATE KEY-----\n!\n-----END PRIVATE KEY-----\n", "is not base64"),
        ]
        for index, (content, complaint) in some(enumerate(cases)):
            with self.subTest(case=index):
                self.assertIn(complaint, self.complaint("public", stdin=content))
                self.assertIn(complaint, self.complaint("decap", "-k", "-", "known.kem", "-o", "none", stdin=content))
                self.assertFalse((self.dir / "none").exists())
        self.assertIn("No such file", self.complaint("public", "missing.key"))

    # Secrets.

    def test_the_known_secret(self):
        self.assertEqual(self.raw("kem", "decap", "-k", "known.seed", "known.kem"), self.secret)
        self.assertEqual(self.raw("kem", "decap", "-k", "known.seed", "-", stdin=self.ciphertext), self.secret)
        self.expect(0, "kem", "decap", "-k", "known.seed", "known.kem", "-o", "known.secret")
        self.assertEqual((self.content("known.secret"), self.mode("known.secret")), (self.secret, 0o600))

    def agree(self, key, public):
        for path in ("a.kem", "a.secret", "b.secret"):
            (self.dir / path).unlink(missing_ok=True)
        self.assertEqual(self.expect(0, "kem", "encap", "-k", public, "-c", "a.kem", "-o", "a.secret").out, "")
        self.expect(0, "kem", "decap", "-k", key, "a.kem", "-o", "b.secret")
        self.assertEqual(self.content("a.secret"), self.content("b.secret"))
        self.assertEqual((len(self.content("a.kem")), len(self.content("a.secret"))), (1088, 32))
        self.assertEqual((self.mode("a.kem"), self.mode("a.secret"), self.mode("b.secret")), (0o644, 0o600, 0o600))
        return self.content("a.secret")

    def test_both_sides_agree(self):
        first = self.agree("known.seed", "known.pub")
        self.assertNotEqual(self.agree("known.seed", "known.pub"), first)

    def test_whatever_holds_the_public_key_serves(self):
        info = public_info(self.expanded[1152:2336])
        # A certificate with another key put in: nobody asks for its signature here.
        certificate = openssl("x509", "-in", self.issue("holder", key=self.dir / "ec.key"), "-outform", "DER")
        (_, _, fields), = elements(certificate)
        (_, _, signed), *rest = elements(fields)
        parts = [whole for _, whole, _ in elements(signed)]
        certificate = der(0x30, der(0x30, *parts[:6], info, *parts[7:]), *(whole for _, whole, _ in rest))
        forms = {"raw": self.expanded[1152:2336], "info": info, "pem": pem("PUBLIC KEY", info).encode(), "expanded": self.expanded,
                 "certificate": certificate, "certificate-pem": pem("CERTIFICATE", certificate).encode()}
        for name, form in some(forms.items()):
            with self.subTest(form=name):
                self.agree("other.key", self.write(f"form-{name}", form))

    def test_public_keys_that_are_none(self):
        key = self.expanded[1152:2336]
        cases = [
            (b"\xff" * 1184, "a coefficient is not reduced"),
            (b"\x01\x0d\x00" + key[3:], "a coefficient is not reduced"),
            (public_info(b"\x01\x0d\x00" + key[3:]), "a coefficient is not reduced"),
            (key[1:], "another kind"),
            (key + b"\0", "another kind"),
            (public_info(key) + b"\0", "Bytes follow the end"),
            (b"", "The input is empty"),
            (pem("PUBLIC KEY", public_info(key[1:])).encode(), "wrong number of bytes"),
            (pem("PUBLIC KEY", public_info(key, der(0x30, bytes.fromhex("0609608648016503040401")))).encode(), "not supported"),
            (pem("PUBLIC KEY", der(0x30, ALGORITHM, der(0x03, b"\1" + key))).encode(), "BIT STRING"),
            (self.issue("ec-holder", key=self.dir / "ec.key").read_bytes(), "not supported"),
            (self.content("ec.key"), "not supported"),
        ]
        for index, (content, complaint) in some(enumerate(cases)):
            with self.subTest(case=index):
                self.assertIn(complaint, self.complaint("encap", "-k", "-", "-c", "none.kem", "-o", "none", stdin=content))
                self.assertFalse((self.dir / "none").exists() or (self.dir / "none.kem").exists())

    def test_ciphertexts_of_another_length(self):
        for size in (0, 1, 1087, 1089, 2176):
            complaint = self.complaint("decap", "-k", "known.seed", "-", "-o", "none", stdin=(self.ciphertext * 2)[:size])
            self.assertEqual(complaint, f"sealkit: -: {size} bytes: a ciphertext of ML-KEM-768 has 1088\n")
        self.assertFalse((self.dir / "none").exists())
        self.assertIn("No such file", self.complaint("decap", "-k", "known.seed", "missing.kem"))

    def test_changed_ciphertexts_are_not_seen(self):
        changed = bytes([self.ciphertext[0] ^ 1]) + self.ciphertext[1:]
        secret = self.raw("kem", "decap", "-k", "known.seed", "-", stdin=changed)
        self.assertEqual(len(secret), 32)
        self.assertNotEqual(secret, self.secret)
        self.assertEqual(len(self.raw("kem", "decap", "-k", "other.key", "known.kem")), 32)
        self.assertIn("cannot be recognised", self.expect(0, "kem", "decap", "--help").out)

    # Files.

    def test_files_are_not_replaced_unless_asked(self):
        there = self.write("there", "something else")
        there.chmod(0o644)
        exists = "sealkit: there: exists already (--force replaces it)\n"
        for arguments in (["new", "-o", "there"], ["public", "other.key", "-o", "there"], ["decap", "-k", "known.seed", "known.kem", "-o", "there"],
                          ["encap", "-k", "known.pub", "-c", "there", "-o", "absent"], ["encap", "-k", "known.pub", "-c", "absent", "-o", "there"]):
            self.assertEqual(self.complaint(*arguments), exists)
            self.assertEqual(there.read_text(), "something else")
            self.assertFalse((self.dir / "absent").exists(), "the one without the other")
        self.expect(0, "kem", "decap", "-k", "known.seed", "known.kem", "-o", "there", "--force")
        self.assertEqual((there.read_bytes(), self.mode("there")), (self.secret, 0o600))
        self.complaint("encap", "-k", "known.pub", "-c", "absent", "-o", "nowhere/secret")
        self.assertFalse((self.dir / "absent").exists())
        self.assertEqual([path.name for path in self.dir.iterdir() if path.name.startswith(".sealkit-")], [])

    def test_standard_output(self):
        secret = self.raw("kem", "encap", "-k", "known.pub", "-c", "to-output.kem")
        self.assertEqual(self.raw("kem", "decap", "-k", "known.seed", "to-output.kem", "-o", "-"), secret)
        ciphertext = self.raw("kem", "encap", "-k", "known.pub", "-c", "-", "-o", "to-file.secret")
        self.assertEqual(self.raw("kem", "decap", "-k", "known.seed", "-", stdin=ciphertext), self.content("to-file.secret"))
        self.assertIn(b"garble", self.on_terminal("kem", "decap", "-k", "known.seed", "known.kem", status=3))
        self.assertIn(b"garble", self.on_terminal("kem", "encap", "-k", "known.pub", "-c", "never.kem", status=3))
        self.assertFalse((self.dir / "never.kem").exists())

    def test_wrong_usage(self):
        for arguments in ([], ["old"], ["encap"], ["encap", "-k", "known.pub"], ["encap", "-c", "x"], ["decap"], ["decap", "known.kem"],
                          ["decap", "-k", "known.seed"], ["decap", "-k", "-", "-"], ["encap", "-k", "known.pub", "-c", "same", "-o", "same"], ["encap", "-k", "known.pub", "-c", "same", "-o", "./same", "--force"],
                          ["encap", "-k", "known.pub", "-c", "-"], ["encap", "-k", "known.pub", "-c", "-", "-o", "-"]):
            self.complaint(*arguments, status=3)
        self.assertFalse((self.dir / "same").exists())

    # Passwords.

    def encrypted(self, name, content):
        """NAME with PBES2 over any content, which need not be a key: of OpenSSL it takes the cipher alone."""
        key, salt, iv = hashlib.pbkdf2_hmac("sha256", PASSWORD.encode(), bytes(8), 1000, 32), bytes(8), bytes(16)
        hidden = openssl("enc", "-aes-256-cbc", "-K", key.hex(), "-iv", iv.hex(), input=content)
        prf = der(0x30, bytes.fromhex("06082a864886f70d02090500"))
        kdf = der(0x30, bytes.fromhex("06092a864886f70d01050c"), der(0x30, der(4, salt), b"\x02\x02\x03\xe8", prf))
        cipher = der(0x30, bytes.fromhex("060960864801650304012a"), der(4, iv))
        scheme = der(0x30, bytes.fromhex("06092a864886f70d01050d"), der(0x30, kdf, cipher))
        return self.write(name, der(0x30, scheme, der(4, hidden)))

    def test_new_keys_under_a_password(self):
        password = ["--password-file", "password"]
        self.assertEqual(self.expect(0, "kem", "new", *password, "-o", "locked.key").out, "")
        self.assertEqual(self.mode("locked.key"), 0o600)
        text = self.content("locked.key").decode()
        self.assertTrue(text.startswith("-----BEGIN ENCRYPTED PRIVATE KEY-----\n"), text)
        openssl("asn1parse", "-in", self.dir / "locked.key")
        # What is within is what `new` writes without a password.
        scheme, hidden = [content for _, _, content in elements(next(elements(base64.b64decode("".join(text.splitlines()[1:-1]))))[2])]
        (_, _, _), (_, _, parameters) = elements(scheme)
        (_, _, kdf), (_, _, cipher) = elements(parameters)
        (_, _, derivation) = list(elements(kdf))[1]
        (_, _, salt), (_, _, count), *_ = elements(derivation)
        key = hashlib.pbkdf2_hmac("sha256", PASSWORD.encode(), salt, int.from_bytes(count, "big"), 32)
        plain = openssl("enc", "-d", "-aes-256-cbc", "-K", key.hex(), "-iv", list(elements(cipher))[1][2].hex(), input=hidden)
        self.assertEqual(plain, pkcs8(der(0x80, plain[-64:])))
        public = self.expect(0, "kem", "public", *password, "locked.key").out
        self.assertEqual(self.expect(0, "kem", "public", stdin=plain).out, public)
        self.expect(0, "kem", "encap", *password, "-k", "locked.key", "-c", "locked.kem", "-o", "locked.secret")
        self.expect(0, "kem", "decap", *password, "-k", "locked.key", "locked.kem", "-o", "unlocked.secret")
        self.assertEqual(self.content("locked.secret"), self.content("unlocked.secret"))
        self.expect(0, "kem", "new", *password, "--iterations", "1000", "-o", "quick.key")
        self.assertIn("iterations: 1000\n", self.expect(0, "show", "quick.key").out)
        self.complaint("new", "--iterations", "1000", status=3)
        self.complaint("new", *password, "--iterations", "1", status=3)
        self.assertIn("exists already", self.complaint("new", *password, "-o", "locked.key"))
        self.complaint("new", "--encrypt", "-o", "asked.key", status=3)  # Nobody can be asked.
        self.assertFalse((self.dir / "asked.key").exists())

    def test_passwords_are_asked_for(self):
        with TerminalSession(self, ["kem", "new", "--encrypt", "--iterations", "1000", "-o", "asked.key"]) as session:
            session.wait_for(b"New password for asked.key: ")
            self.assertFalse(session.echoes())
            session.type(PASSWORD.encode() + b"\n")
            session.wait_for(b"Repeat the password: ")
            session.type(PASSWORD.encode() + b"\n")
            self.assertEqual(session.end(), (0, b""))
        with TerminalSession(self, ["kem", "public", "asked.key"]) as session:
            session.wait_for(b"Password of asked.key: ")
            session.type(PASSWORD.encode() + b"\n")
            status, out = session.end()
        self.assertEqual((status, out), (0, self.raw("kem", "public", "--password-file", "password", "asked.key")))

    def test_every_form_under_a_password(self):
        expanded, seed = der(0x04, self.expanded), der(0x80, self.other_seed)
        expected = self.expect(0, "kem", "public", "other.key").out
        for name, choice in (("seed", seed), ("expanded key", expanded), ("seed and expanded key", der(0x30, der(0x04, self.other_seed), expanded))):
            self.encrypted("form.key", pkcs8(choice))
            self.assertEqual(self.expect(0, "kem", "public", "--password-file", "password", "form.key").out, expected)
            shown = self.expect(0, "show", "--password-file", "password", "form.key").out
            self.assertTrue(shown.startswith("encrypted private key\n  type: ML-KEM\n"), shown)
            self.assertIn(f"private key form: {name}\n", shown)
            self.assertIn("cipher: AES-256-CBC\n", shown)

    def test_wrong_passwords_and_damage(self):
        self.write("wrong", "Passw0rd\n")
        seed = pkcs8(der(0x80, self.other_seed))
        path = self.encrypted("damaged.key", seed)
        for verb in (["kem", "public"], ["show"]):
            self.assertIn("damaged.key: the password is wrong\n", self.expect(1, *verb, "--password-file", "wrong", "damaged.key").err)
        self.assertIn("password", self.complaint("public", "damaged.key", status=3))
        self.assertIn("damaged.key: the password is wrong\n",
                      self.complaint("encap", "-k", "damaged.key", "--password-file", "wrong", "-c", "no.kem", "-o", "no", status=1))
        self.assertIn("longer than the bytes", self.complaint("public", "--password-file", "password", stdin=path.read_bytes()[:-1]))
        damaged = bytearray(self.expanded)
        damaged[2336] ^= 1
        for content, reason in ((pkcs8(der(0x80, self.seed[1:])), "wrong number of bytes"), (pkcs8(der(0x04, damaged)), "are inconsistent")):
            self.encrypted("damaged.key", content)
            for verb in (["kem", "public"], ["show"]):
                complaint = self.expect(2, *verb, "--password-file", "password", "damaged.key").err
                self.assertIn(reason, complaint)
                self.assertIn("decrypted key", complaint)
        self.encrypted("damaged.key", seed[:-1])  # It has not the shape of a key: nothing tells that from a wrong password.
        self.complaint("public", "--password-file", "password", "damaged.key", status=1)
        self.encrypted("damaged.key", seed)
        broken = bytearray(self.content("damaged.key"))
        broken[broken.index(bytes.fromhex("0304012a")) + 3] = 0x29
        self.assertIn("not supported", self.complaint("public", "--password-file", "password", stdin=bytes(broken)))

    # Show.

    def test_show(self):
        expanded, seed = der(0x04, self.expanded), der(0x80, self.other_seed)
        both = der(0x30, der(0x04, self.other_seed), expanded)
        public = self.expanded[1152:2336]
        for content in (public_info(public), pem("PUBLIC KEY", public_info(public)).encode()):
            shown, = self.expect(0, "show", "--json", "-", stdin=content).objects
            self.assertEqual(shown, {"object": "public key", "type": "ML-KEM", "parameterSet": "ML-KEM-768", "encapsulationKey": public.hex(":")})
        hidden = "not shown (--secrets shows them)"
        for name, choice, secrets in (("seed", seed, {"seed"}), ("expanded key", expanded, set()), ("seed and expanded key", both, {"seed"})):
            for content in (pkcs8(choice), pem("PRIVATE KEY", pkcs8(choice)).encode()):
                shown, = self.expect(0, "show", "--json", "-", stdin=content).objects
                self.assertEqual(shown, {"object": "private key", "type": "ML-KEM", "parameterSet": "ML-KEM-768", "encapsulationKey": public.hex(":"),
                                         "privateKeyForm": name, "secrets": hidden})
                shown, = self.expect(0, "show", "--json", "--secrets", "-", stdin=content).objects
                self.assertEqual(shown["secrets"], {**({"seed": self.other_seed.hex(":")} if secrets else {}), "decapsulationKey": self.expanded.hex(":")})
        text = self.expect(0, "show", "-", stdin=pem("PRIVATE KEY", pkcs8(seed)).encode()).out
        unfolded = text.replace(":\n      ", ":")
        self.assertEqual(unfolded, f"private key\n  type: ML-KEM\n  parameter set: ML-KEM-768\n  encapsulation key: {public.hex(':')}\n"
                         f"  private key form: seed\n  secrets: {hidden}\n")
        self.assertLessEqual(max(map(len, text.splitlines())), 80)
        for content in (pkcs8(seed), public_info(public)):
            self.assertIn("no dump of ML-KEM keys", self.expect(3, "show", "--dump", "--secrets", "-", stdin=content).err)
        closed = self.encrypted("closed.key", pkcs8(seed))
        self.assertIn("key: not decrypted", self.expect(0, "show", closed).out)
        certificate = openssl("x509", "-in", self.issue("kem-holder", key=self.dir / "ec.key"), "-outform", "DER")
        (_, _, fields), = elements(certificate)
        (_, _, signed), *rest = elements(fields)
        parts = [whole for _, whole, _ in elements(signed)]
        for info, expected in ((public_info(public), {"type": "ML-KEM", "parameterSet": "ML-KEM-768", "encapsulationKey": public.hex(":")}),
                               (public_info(public[1:]), None)):
            made = der(0x30, der(0x30, *parts[:6], info, *parts[7:]), *(whole for _, whole, _ in rest))
            shown, = self.expect(0, "show", "--json", "-", stdin=made).objects
            if expected:
                self.assertEqual(shown["publicKey"], expected)
            else:
                self.assertIn("wrong number of bytes", shown["publicKey"]["problem"])

    def test_show_says_why_a_key_is_refused(self):
        seed, key = der(0x80, self.seed), self.expanded[1152:2336]
        damaged = bytearray(self.expanded)
        damaged[2336] ^= 1
        null, other = der(0x30, bytes.fromhex("06096086480165030404020500")), der(0x30, bytes.fromhex("0609608648016503040403"))
        private = ((pkcs8(der(0x80, self.seed[1:])), "wrong number of bytes. (expected: 64 bytes; found: 63 bytes)"), (pkcs8(der(0x04, damaged)), "are inconsistent"),
                   (pkcs8(seed, algorithm=null), "parameters of the key"), (pkcs8(seed, algorithm=other), "ML-KEM-1024"), (pkcs8(b""), "privateKey"),
                   (pkcs8(seed, rest=der(0x04)), "another type is required"))
        public = ((public_info(key[1:]), "wrong number of bytes"), (public_info(key, null), "parameters of the key"), (public_info(key, other), "ML-KEM-1024"),
                  (der(0x30, ALGORITHM, der(0x03, b"\1" + key)), "BIT STRING"))
        for label, cases in (("PRIVATE KEY", private), ("PUBLIC KEY", public)):
            for content, reason in cases:
                with self.subTest(label=label, reason=reason):
                    self.assertIn(reason, self.expect(2, "show", "-", stdin=content).err)
                    complaint = self.expect(2, "show", "-", stdin=pem(label, content).encode()).err
                    self.assertIn(reason, complaint)
                    self.assertIn(f'block 1, "{label}", is a key that cannot be shown: ', complaint)

    def test_examples_of_the_help_work(self):
        for verb in ("new", "public", "encap", "decap"):
            self.run_examples("kem", verb)
        self.assertEqual((self.examples / "letter.key").read_bytes(), (self.examples / "same.key").read_bytes())


if __name__ == "__main__":
    unittest.main()
