// NSS before any Qt header: one of its structures has a member that Qt's "slots" would rename.
#ifdef __linux__
#include <cert.h>
#include <certdb.h>
#include <nss.h>
#include <sys/stat.h>
#endif

#include <QDir>
#include <QFile>
#include <vector>

#include "engine/engine_trust.h"

namespace kestrel {

#ifdef __linux__

namespace {

// On Linux the engine verifies through NSS, which it opens the first time it checks a chain: on
// the user's database in the home folder, read and write, or on none where that cannot be
// opened. Opened here first, the same way, NSS is what the engine would have made of it, and
// the engine's own opening finds it open and goes on with it.
bool openEngineStore() {
    if (NSS_IsInitialized()) return true;
    // The engine makes the folders as this does, for its owner alone.
    const QString pki = QDir::home().filePath(QStringLiteral(".pki"));
    const QString database = pki + QStringLiteral("/nssdb");
    for (const QString& dir : {pki, database}) ::mkdir(QFile::encodeName(dir).constData(), 0700);
    if (QDir(database).exists()) {
        const QByteArray config = "sql:" + QFile::encodeName(database);
        if (NSS_InitReadWrite(config.constData()) == SECSuccess) return true;
    }
    return NSS_NoDB_Init(nullptr) == SECSuccess;
}

// The authorities trusted, each held as a temporary certificate: NSS keeps a temporary
// certificate and its trust in memory only, for as long as it is held.
std::vector<CERTCertificate*>& trusted() {
    static std::vector<CERTCertificate*> certificates;
    return certificates;
}

}  // namespace

bool trustInEngineVerifier(const QList<QByteArray>& authorities) {
    if (authorities.isEmpty() && trusted().empty()) return true;
    if (!openEngineStore()) return false;
    CERTCertDBHandle* db = CERT_GetDefaultCertDB();
    for (CERTCertificate* c : trusted()) {
        CERTCertTrust none{};
        CERT_ChangeCertTrust(db, c, &none);
        CERT_DestroyCertificate(c);
    }
    trusted().clear();
    bool all = true;
    for (const QByteArray& der : authorities) {
        SECItem item{siBuffer, reinterpret_cast<unsigned char*>(const_cast<char*>(der.constData())),
                     static_cast<unsigned>(der.size())};
        CERTCertificate* c = CERT_NewTempCertificate(db, &item, nullptr, PR_FALSE, PR_TRUE);
        if (c == nullptr) {
            all = false;
            continue;
        }
        // Already in a database of the user's: its trust there stands, and nothing is written.
        if (c->isperm) {
            CERT_DestroyCertificate(c);
            continue;
        }
        // An authority for TLS servers, and for nothing else (mail, code).
        CERTCertTrust trust{};
        trust.sslFlags = CERTDB_TRUSTED_CA | CERTDB_VALID_CA;
        if (CERT_ChangeCertTrust(db, c, &trust) != SECSuccess) {
            CERT_DestroyCertificate(c);
            all = false;
            continue;
        }
        trusted().push_back(c);
    }
    return all;
}

#else

bool trustInEngineVerifier(const QList<QByteArray>& authorities) { return authorities.isEmpty(); }

#endif

}  // namespace kestrel
