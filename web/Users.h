#pragma once
// The users who may sign in: a file of their own, one "NAME:HASH" line each, the hash
// an argon2id string of libsodium (its salt and cost inside). The file is written
// whole to a private temporary beside it and renamed into place, readable by its owner
// only. No password is ever kept or shown.

#include <map>
#include <string>

// Starts libsodium once; false when it cannot run.
bool StartCrypto();

// 1-64 letters (any UTF-8 letters too), digits, '.', '-', '_'.
bool UsableUserName(const std::string& strName);

class CUsers
{
public:
    // A file that is not there is an empty list. False with the reason in strError.
    bool Load(const std::string& strPath, std::string& strError);
    bool Save(const std::string& strPath, std::string& strError) const;

    // Hashes the password (argon2id, libsodium's interactive costs); false when it cannot.
    bool Set(const std::string& strName, const std::string& strPassword, std::string& strError);
    bool Remove(const std::string& strName);
    bool Has(const std::string& strName) const { return m_Hashes.count(strName) != 0; }
    // True when the user is there and the password is theirs. A name that is not there
    // costs the same time as a wrong password.
    bool Verify(const std::string& strName, const std::string& strPassword) const;

    const std::map<std::string, std::string>& Hashes() const { return m_Hashes; }
    bool Empty() const { return m_Hashes.empty(); }

private:
    std::map<std::string, std::string> m_Hashes;
};
