// Network address 0, the broadcast address: a read there can never be answered and is
// refused before anything is sent; a write goes out but is said to be unconfirmed.

#include "link/LinkTexts.h"
#include "tests/link/LinkFixture.h"

namespace {

constexpr const char* kBroadcastRead =
    "Сетевой адрес прибора 0 - широковещательный: на запрос чтения по этому адресу прибор не "
    "отвечает. Для чтения данных задайте сетевой адрес прибора!";

class LinkBroadcastTest : public CLinkFixture
{
};

TEST_F(LinkBroadcastTest, ReadsAreRefusedBeforeSending)
{
    StartTcp({});
    m_pLink->SetNetNum(0);
    for (const int nOperation : {opConnect, opReadState})
    {
        SCOPED_TRACE(nOperation);
        ClearSeen();
        Run(nOperation);
        EXPECT_EQ(m_pLink->GetStatus(), kDoneFailed);
        EXPECT_TRUE(Requests().empty());
        const auto messages = m_Host.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].strText, kBroadcastRead);
        EXPECT_EQ(messages[0].strCaption, "Ошибка драйвера ModBus");
        EXPECT_EQ(messages[0].icon, MsgIcon::Error);
    }
}

TEST_F(LinkBroadcastTest, AWriteIsSentAndSaidToBeUnconfirmed)
{
    StartTcp({});
    Connect();
    m_pLink->UpdateImage([&](CorrectorImage& image) { image.m_Indication.IndicatedCount = 3; });
    m_pLink->SetNetNum(0);
    ClearSeen();
    Run(opWriteIndication);
    EXPECT_EQ(Requests(), (std::vector<WireRequest>{{16, 0x0E00, 1, {}}}));
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(m_pLink->GetStatus(), "Запись отправлена по широковещательному адресу 0: прибор ее не подтверждает!");
    EXPECT_NE(m_Host.LogJoined().find("Широковещательная запись (адрес 0): ответа нет, запись не подтверждена.\r\n"),
              std::string::npos);
    EXPECT_EQ(+SimImage().m_Indication.IndicatedCount, 3); // the corrector did act on it

    // The next write to the corrector's own address is confirmed as usual.
    m_pLink->SetNetNum(1);
    Run(opWriteIndication);
    EXPECT_EQ(m_pLink->GetStatus(), kDoneOk);
}

} // namespace
