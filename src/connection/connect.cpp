// SPDX-License-Identifier: BSD-3-Clause
// connect.cpp - opening a connection and preparing it for typed binary
// exchange.
//
// Before a handle is handed out, the connection gets libpqtypes' event
// procedure, the gateway's type tables (types/type_tables.hpp), the OID
// exchange that turns each array entry into the array type libpqtypes
// matches, and four prepared specifiers per type name, which its results
// share instead of copying (types/pqtypes_private.hpp).  A connection that
// fails any step is finished before the error is raised.
#include "connection/connect.hpp"

#include <cstring>
#include <string>
#include <vector>

#include "connection/libpq_private.hpp"
#include "connection/server_wait.hpp"
#include "handles/registry.hpp"
#include "host/command.hpp"
#include "host/errors.hpp"
#include "host/host.hpp"
#include "types/libpqtypes_error.hpp"
#include "types/pqtypes_private.hpp"
#include "types/type_tables.hpp"

namespace vorlex {

namespace {

// The connection string as it may be shown: password values are masked.
std::string shownConnInfo(const std::string& conninfo) {
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), nullptr);
    if (!options) return "(unparsable connection string)";
    std::string shown;
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (!option->val) continue;
        if (!shown.empty()) shown += ' ';
        bool secret = std::strcmp(option->keyword, "password") == 0;
        shown += std::string(option->keyword) + "=" + (secret ? "***" : option->val);
    }
    PQconninfoFree(options);
    return shown;
}

// The passwords of a URI as written in it (postgresql://user:password@host,
// and password= in its query), which libpq's messages about a URI it cannot
// parse repeat, in whole or in part.  libpq reads the user part up to the
// first '@' or '/'.
std::vector<std::string> passwordsInUri(const std::string& conninfo) {
    std::vector<std::string> found;
    std::string::size_type start = std::string::npos;
    for (const char* prefix : {"postgresql://", "postgres://"})
        if (conninfo.rfind(prefix, 0) == 0) start = std::strlen(prefix);
    if (start == std::string::npos) return found;
    std::string::size_type end = conninfo.find_first_of("@/", start);
    std::string::size_type colon = conninfo.find(':', start);
    if (end != std::string::npos && conninfo[end] == '@' && colon < end)
        found.push_back(conninfo.substr(colon + 1, end - colon - 1));
    const std::string key = "password=";
    for (std::string::size_type at = conninfo.find('?', start); at != std::string::npos;) {
        std::string::size_type next = conninfo.find('&', at + 1);
        std::string parameter =
            conninfo.substr(at + 1, next == std::string::npos ? next : next - at - 1);
        if (parameter.rfind(key, 0) == 0) found.push_back(parameter.substr(key.size()));
        at = next;
    }
    return found;
}

// `text` with every occurrence of each secret masked.
std::string masked(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    return text;
}

// As PQconnectdb, with the wait made interruptible.
ConnectionOwner openConnection(const std::string& conninfo) {
    ConnectionOwner conn(PQconnectStart(conninfo.c_str()));
    if (!conn) raiseError("connectFailed", "could not connect (out of memory)");
    Connecting outcome = PQstatus(conn.get()) == CONNECTION_BAD
                             ? Connecting::ended
                             : awaitConnecting(conn.get(), PQconnectPoll);
    if (outcome == Connecting::interrupted)
        raiseError("interrupted", "interrupted: the connection to '%s' was given up",
                   shownConnInfo(conninfo).c_str());
    if (outcome == Connecting::timedOut)
        raiseError("connectFailed", "could not connect with '%s': timeout expired",
                   shownConnInfo(conninfo).c_str());
    raisePendingTypesError("libpqtypes");
    if (PQstatus(conn.get()) == CONNECTION_BAD)
        raiseError("connectFailed", "could not connect with '%s': %s",
                   shownConnInfo(conninfo).c_str(),
                   masked(libpqText(PQerrorMessage(conn.get())), passwordsInUri(conninfo)).c_str());
    return conn;
}

// Sub-classes are registered on the client alone; other kinds are looked
// up on the server, with the lookup sent and awaited like a statement, so
// that the user can interrupt it.
void registerTable(PGconn* conn, int kind, const TypeTable& table, const char* what) {
    if (!reserveTypeHandlers(conn, table.count))
        raiseError("registerTypes", "out of memory while registering types");
    int ok = PQregisterTypes(conn, kind, table.entries, table.count, 1);
    if (ok && kind != PQT_SUBCLASS) {
        ResultOwner lookup = awaitStatement(conn, "the lookup of the types");
        ok = PQregisterResult(conn, kind, table.entries, table.count, lookup.get());
    }
    raisePendingTypesError("registerTypes");
    if (!ok) raiseError("registerTypes", "the %s types could not be registered", what);
}

void requireHandler(PGconn* conn, const char* name) {
    if (!findTypeHandler(conn, kTypeSchema, name))
        raiseError("missingType", "the type %s.%s is missing after registration", kTypeSchema,
                   name);
}

// From now on the handler's typoid is the array type's OID (what
// libpqtypes sends and matches columns by) and typoid_array the element's.
void exchangeArrayOids(PGconn* conn) {
    for (const PgType& type : typeCatalogue()) {
        std::string name = std::string(type.name) + kArraySuffix;
        PGtypeHandler* handler = findTypeHandler(conn, kTypeSchema, name.c_str());
        if (!handler)
            raiseError("missingType", "the type %s.%s is missing after registration", kTypeSchema,
                       name.c_str());
        std::swap(handler->typoid, handler->typoid_array);
    }
}

void prepareSpecifier(PGconn* conn, const std::string& name, const std::string& format) {
    PQspecPrepare(conn, name.c_str(), format.c_str(), 0);
    raisePendingTypesError("prepareSpecifier");
}

// Per type name T: "T", "T<array suffix>", "T*" and "T[]*".
void prepareSpecifiers(PGconn* conn) {
    for (const PgType& type : typeCatalogue()) {
        std::string name(type.name);
        prepareSpecifier(conn, name, "%" + name);
        prepareSpecifier(conn, name + kArraySuffix, "%" + name + kArraySuffix);
        prepareSpecifier(conn, name + "*", pointerFormat(type));
        prepareSpecifier(conn, name + "[]*", "%" + name + "[]*");
    }
}

}  // namespace

// Every value the module puts, and the registration of its types, go
// through libpqtypes' private structures: with those not as built for, the
// connection is refused.  Only the sharing of type data has a public
// path to fall back on (each result copies its types).
TypesLayout requireTypesLayout(PGconn* conn) {
    TypesLayout layout = checkTypesLayout(conn);
    if (layout == TypesLayout::unknown)
        raiseError("typesLayout",
                   "the installed libpqtypes does not keep parameter sets and types as the "
                   "libpqtypes vorlex was built with: rebuild vorlex against it");
    static bool warned = false;
    if (layout == TypesLayout::builtInsDiffer && !warned) {
        warned = true;
        warn("typesLayout",
             "the installed libpqtypes has other built-in types than the libpqtypes vorlex was "
             "built with: results copy their types instead of sharing them (slower)");
    }
    return layout;
}

// copyIn sees the server refuse a row while it streams only through its
// mirror of libpq 15's connection (connection/libpq_private.hpp).
void noteConnectionLayout(PGconn* conn) {
    static bool warned = false;
    if (warned || connectionLayoutKnown(conn)) return;
    warned = true;
    warn("libpqLayout",
         "libpq %d is not the libpq 15 whose connection vorlex reads: copyIn and insert see the "
         "server refuse a row only once they have sent every row",
         PQlibVersion());
}

void registerGatewayTypes(PGconn* conn) {
    if (!prepareTypeSharing(conn))
        raiseError("initTypes", "the connection's results could not be set up to share types");
    if (!PQinitTypes(conn))
        raiseError("initTypes", "libpqtypes could not be attached to the connection");
    TypesLayout layout = requireTypesLayout(conn);
    registerTable(conn, PQT_USERDEFINED, serverTypes(), "server");
    registerTable(conn, PQT_SUBCLASS, gatewayTypes(), "date/time, numeric and serialised");
    requireHandler(conn, kSerializedTypeName);
    requireHandler(conn, kSerializedWithNullsTypeName);
    registerTable(conn, PQT_SUBCLASS, arrayTypes(), "array");
    exchangeArrayOids(conn);
    registerTable(conn, PQT_SUBCLASS, nullCarrierTypes(), "NULL carrier");
    prepareSpecifiers(conn);
    if (layout == TypesLayout::known && !shareTypeData(conn))
        raiseError("registerTypes", "out of memory while sharing the types with results");
}

void commandConnect(const Command&, int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    std::string conninfo;
    if (nrhs == 1) {
        conninfo = charArg(prhs, 0,
                           {"conninfo", "connInfoNotChar", "connInfoUnreadable", "connInfoHasNul"});
    } else {
        warn("noConnInfo",
             "no connection string given: connecting with libpq's defaults and PG* variables");
    }

    ConnectionOwner conn = openConnection(conninfo);
    // Commands send without blocking and wait on the socket themselves
    // (server_wait.hpp).
    if (PQsetnonblocking(conn.get(), 1) != 0)
        raiseError("connectFailed", "the connection could not be made non-blocking: %s",
                   libpqText(PQerrorMessage(conn.get())).c_str());
    registerGatewayTypes(conn.get());
    noteConnectionLayout(conn.get());
    plhs[0] = createHandle(registerConnection(std::move(conn)));
}

}  // namespace vorlex
