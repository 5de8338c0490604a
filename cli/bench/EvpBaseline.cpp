// The floor for the peer benchmark: what the container format costs with nothing around it. One
// PBKDF2-HMAC-SHA256 derivation (600000 iterations, 32-byte key), then AES-256-GCM over the file in
// chunks of 102400 bytes with plain read(2) and write(2). Writes the same container as the product.
//
//   velmora-evp-baseline encrypt|decrypt INPUT OUTPUT PASSWORD-FILE

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Chunk = 102400;

[[noreturn]] void Fail(const char *What) {
    std::fprintf(stderr, "velmora-evp-baseline: %s\n", What);
    std::exit(1);
}

// Loops because read(2) may return fewer bytes than asked for. End of file counts as failure too,
// since callers ask only for bytes that the header or the file's size promises.
void ReadExactly(int Fd, unsigned char *P, std::size_t N) {
    while (N > 0) {
        const ssize_t Got = ::read(Fd, P, N);
        if (Got <= 0)
            Fail("read failed");
        P += Got;
        N -= static_cast<std::size_t>(Got);
    }
}

// A write may take only part of the buffer, so P and N move on by what was taken until nothing is
// left.
void WriteExactly(int Fd, const unsigned char *P, std::size_t N) {
    while (N > 0) {
        const ssize_t Put = ::write(Fd, P, N);
        if (Put <= 0)
            Fail("write failed");
        P += Put;
        N -= static_cast<std::size_t>(Put);
    }
}

std::string ReadPassword(const char *Name) {
    FILE *File = std::fopen(Name, "rb");
    if (!File)
        Fail("cannot open the password file");
    std::string Line;
    // C is an int so that EOF stays distinct from the byte 0xFF. The newline ends the password and
    // is not part of it; a carriage return before it would be.
    for (int C; (C = std::fgetc(File)) != EOF && C != '\n';)
        Line.push_back(static_cast<char>(C));
    std::fclose(File);
    return Line;
}

// Salt must point at 16 bytes and Key at room for 32.
void DeriveKey(const std::string &Password, const unsigned char *Salt, unsigned char *Key) {
    if (PKCS5_PBKDF2_HMAC(Password.data(), static_cast<int>(Password.size()), Salt, 16, 600000, EVP_sha256(),
                          32, Key) != 1)
        Fail("PBKDF2 failed");
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 5)
        Fail("usage: velmora-evp-baseline encrypt|decrypt INPUT OUTPUT PASSWORD-FILE");
    const bool Encrypt = std::strcmp(argv[1], "encrypt") == 0;
    const int In = ::open(argv[2], O_RDONLY | O_CLOEXEC);
    const int Out = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (In < 0 || Out < 0)
        Fail("cannot open the files");
    const std::string Password = ReadPassword(argv[4]);
    struct stat Info {};
    ::fstat(In, &Info);

    // Bytes 0 to 7 hold the format mark, 8 to 23 the salt and 24 to 35 the nonce.
    unsigned char Header[36];
    unsigned char Tag[16];
    unsigned char Key[32];
    // Input bytes still to go through the cipher; when decrypting, header and tag are not counted.
    std::int64_t Remaining = 0;
    if (Encrypt) {
        std::memcpy(Header, "KVOGCM01", 8);
        // One call fills both the 16-byte salt and the 12-byte nonce, new for each encryption.
        if (RAND_bytes(Header + 8, 28) != 1)
            Fail("RAND_bytes failed");
        DeriveKey(Password, Header + 8, Key);
        WriteExactly(Out, Header, sizeof Header);
        Remaining = Info.st_size;
    } else {
        // 36 bytes of header and 16 of tag make 52, the size of a container whose plaintext is
        // empty.
        if (Info.st_size < 52)
            Fail("truncated");
        ReadExactly(In, Header, sizeof Header);
        // pread leaves the file offset at 36, where the loop below must start reading ciphertext.
        if (::pread(In, Tag, 16, Info.st_size - 16) != 16)
            Fail("cannot read the tag");
        DeriveKey(Password, Header + 8, Key);
        // A container of 1052 bytes leaves 1000 bytes of ciphertext, so the loop stops before the
        // tag.
        Remaining = Info.st_size - 52;
    }

    EVP_CIPHER_CTX *Context = EVP_CIPHER_CTX_new();
    if (!Context)
        Fail("EVP_CIPHER_CTX_new failed");
    // The nonce length is not set because 12 bytes is OpenSSL's default for GCM.
    const int Init = Encrypt ? EVP_EncryptInit_ex(Context, EVP_aes_256_gcm(), nullptr, Key, Header + 24)
                             : EVP_DecryptInit_ex(Context, EVP_aes_256_gcm(), nullptr, Key, Header + 24);
    // The context keeps its own key schedule, so the key is wiped at once, before a failed init
    // can end the program.
    OPENSSL_cleanse(Key, sizeof Key);
    if (Init != 1)
        Fail("init failed");

    // Plain takes the input and Cipher the output in both directions, so their names fit only
    // encryption.
    std::vector<unsigned char> Plain(Chunk), Cipher(Chunk + 32);
    int Produced = 0;
    while (Remaining > 0) {
        // For example, 250000 bytes go through as 102400, 102400 and 45200.
        const int N = Remaining < Chunk ? static_cast<int>(Remaining) : Chunk;
        ReadExactly(In, Plain.data(), static_cast<std::size_t>(N));
        const int Ok = Encrypt ? EVP_EncryptUpdate(Context, Cipher.data(), &Produced, Plain.data(), N)
                               : EVP_DecryptUpdate(Context, Cipher.data(), &Produced, Plain.data(), N);
        if (Ok != 1)
            Fail("update failed");
        WriteExactly(Out, Cipher.data(), static_cast<std::size_t>(Produced));
        Remaining -= N;
    }
    if (Encrypt) {
        // GCM has no padding, so this yields no bytes to write, but it completes the tag that the
        // next call fetches.
        if (EVP_EncryptFinal_ex(Context, Cipher.data(), &Produced) != 1)
            Fail("final failed");
        if (EVP_CIPHER_CTX_ctrl(Context, EVP_CTRL_GCM_GET_TAG, 16, Tag) != 1)
            Fail("tag failed");
        WriteExactly(Out, Tag, sizeof Tag);
    } else {
        // The stored tag must be set before the final call, which compares it with the computed
        // one.
        if (EVP_CIPHER_CTX_ctrl(Context, EVP_CTRL_GCM_SET_TAG, 16, Tag) != 1)
            Fail("tag failed");
        if (EVP_DecryptFinal_ex(Context, Cipher.data(), &Produced) != 1)
            Fail("authentication failed");
    }
    EVP_CIPHER_CTX_free(Context);
    ::close(In);
    // Closing can report a write error that came late, so the result counts as done only after
    // this succeeds.
    if (::close(Out) != 0)
        Fail("close failed");
    return 0;
}
