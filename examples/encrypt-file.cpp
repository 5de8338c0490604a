// Encrypts a file into INPUT.velmora, decrypts that into INPUT.decrypted and checks that the two
// plaintexts are equal. The password is the first line of standard input: never put one on a
// command line, where other users can read it.
//
//   printf 'password\n' | encrypt-file INPUT

#include <AES256Container.h>
#include <OpenSSL3EncryptAES256.h>
#include <platform/Exceptions.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::string Contents(const std::string &FileName) {
    std::ifstream File(FileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: printf 'password\\n' | " << argv[0] << " INPUT\n";
        return 1;
    }
    const std::string Input = argv[1];
    const std::string Encrypted = Input + ".velmora";
    const std::string Decrypted = Input + ".decrypted";

    std::string Line;
    std::getline(std::cin, Line);
    velmora::TBytes Password(Line.begin(), Line.end());

    try {
        {
            velmora::TFileStream In(Input, velmora::fmOpenRead);
            velmora::TFileStream Out(Encrypted, velmora::fmCreate);
            // Returns only once every byte was written; Close reports what only closing can tell.
            velmora::EncryptAES256Stream(Password, &In, &Out);
            Out.Close();
        }
        {
            velmora::TFileStream In(Encrypted, velmora::fmOpenRead);
            // What needs no password comes first: is it a container at all?
            velmora::CheckAES256ContainerHead(&In);
            velmora::TFileStream Out(Decrypted, velmora::fmCreate);
            // Progress after every chunk of 102400 bytes; setting Abort would stop early.
            velmora::DecryptAES256Stream(Password, &In, &Out, [](double Progress, bool &) {
                std::cerr << "\rdecrypted " << static_cast<int>(Progress) << "%";
            });
            Out.Close();
            std::cerr << '\n';
        }
    } catch (const velmora::EAuthenticationError &Error) {
        // A wrong password or altered data: the format can't tell them apart.
        std::cerr << "error: " << Error.what() << '\n';
        return 2;
    } catch (const velmora::ENotAContainerError &Error) {
        std::cerr << "error: " << Encrypted << " is no container: " << Error.what() << '\n';
        return 2;
    } catch (const velmora::ETruncatedContainerError &Error) {
        std::cerr << "error: " << Encrypted << " is cut short: " << Error.what() << '\n';
        return 2;
    } catch (const velmora::EWriteError &Error) {
        // A full disk, say; the message names the reason.
        std::cerr << "error: " << Error.what() << '\n';
        return 3;
    } catch (const velmora::EStreamError &Error) {
        // The rest: a file that could not be opened or read, or the decryption step failed.
        std::cerr << "error: " << Error.what() << '\n';
        return 3;
    } catch (const velmora::Exception &Error) {
        // Anything else: an empty password, or libcrypto.so.3 missing.
        std::cerr << "error: " << Error.what() << '\n';
        return 3;
    }

    const bool Same = Contents(Input) == Contents(Decrypted);
    std::cout << Encrypted << ": " << Contents(Encrypted).size() << " bytes; round trip "
              << (Same ? "matches" : "DIFFERS") << '\n';
    return Same ? 0 : 4;
}
