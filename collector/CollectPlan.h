#pragma once
// What kvelmar-batch --all reads: every device of the node base, where its files go,
// and the lines that reach the devices. Devices behind one line (one serial port or
// modem, one UDP or TCP address and port) are read one after another over it; the
// lines are read at the same time.

#include <string>
#include <vector>

#include "collector/BatchOptions.h"
#include "nodes/NodeRecords.h"

class CNodeList;

struct CollectDevice
{
    NodeInfo node{};
    DeviceInfo device{};
    std::string strNodeName; // UTF-8
    std::string strDeviceName;
    std::string strChannel; // how it is reached, for the summary
    std::string strDir;     // <out>/<node>/<device>
    int nCommNum = 0;       // direct and modem: COM n of the line
    std::string strRefused; // not read at all, and why (an unknown connection type)
};

struct CollectLine
{
    std::string strKey;
    std::vector<int> devices; // positions in CollectPlan::devices, in base order
};

struct CollectPlan
{
    std::vector<CollectDevice> devices;
    std::vector<CollectLine> lines;
    // Serial ports named by path: COM n -> path, for Settings/CommPort/Device<n>.
    std::vector<std::pair<int, std::string>> comPaths;
};

// A file name made of a node or device name: characters that a file system (this one or
// another the folder may be copied to) refuses become '_'; never empty, "." or "..".
std::string SafeFileName(const std::string& strName);

// nSettingsComm: COM n of the channel settings, for direct and modem nodes without
// --port. False with strError for a --port that names no direct or modem node or no
// port (bad arguments).
bool BuildCollectPlan(const CNodeList& list, const BatchOptions& options, int nSettingsComm, CollectPlan& plan,
                      std::string& strError);
