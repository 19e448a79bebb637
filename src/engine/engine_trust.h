// The added authorities as trust anchors of the engine's own certificate verifier. Without them
// a server of such an authority costs the first page on it a refused handshake, the page's
// check (added_authorities.h) and a second connection; trusted here, the engine verifies their
// chains as it verifies the system's (signatures, dates, names, purpose), and every fault it
// finds still reaches the page as a certificate error, refused there as before.
#pragma once

#include <QByteArray>
#include <QList>

namespace kestrel {

// Trusts these authorities (DER) to issue TLS servers' certificates, in place of those trusted
// so far; none: the engine trusts only what it trusts by itself. Nothing is written to any
// certificate store. False when the engine's verifier cannot take one of them; the page's check
// still vouches for those. UI thread; before the engine has started or after.
bool trustInEngineVerifier(const QList<QByteArray>& authorities);

}  // namespace kestrel
