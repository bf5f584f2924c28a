#pragma once
// A file descriptor that closes itself: channels hold their line or socket in one,
// so every early return of an Open closes what it had opened.

#include <unistd.h>

#include <utility>

class CUniqueFd
{
public:
    CUniqueFd() = default;
    explicit CUniqueFd(int nFd) : m_nFd(nFd) {}
    ~CUniqueFd() { Reset(); }
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;
    CUniqueFd(CUniqueFd&& other) noexcept : m_nFd(std::exchange(other.m_nFd, -1)) {}
    CUniqueFd& operator=(CUniqueFd&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            m_nFd = std::exchange(other.m_nFd, -1);
        }
        return *this;
    }

    int Get() const { return m_nFd; }
    bool IsValid() const { return m_nFd >= 0; }
    void Reset(int nFd = -1)
    {
        if (m_nFd >= 0)
            ::close(m_nFd);
        m_nFd = nFd;
    }

private:
    int m_nFd = -1;
};
