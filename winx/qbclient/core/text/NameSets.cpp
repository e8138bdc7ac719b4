#include "qbclient/core/text/NameSets.h"

namespace qbnames {

// Each set is a constant expression: its table is complete in the program
// image, before any code runs.

constexpr CStaticNameSet<14, 39> kLineEndElements({
    u"br", u"p", u"td", u"th", u"tr", u"li", u"div", u"hr", u"qb-media", u"ul", u"ol", u"qb-crypt", u"qb-todo",
    u"qb-note",
});

constexpr CStaticNameSet<9, 29> kMarkupElements({
    u"qb-note", u"qb-media", u"qb-crypt", u"qb-todo", u"a", u"br", u"hr", u"table", u"script",
});

constexpr CStaticNameSet<3, 4> kEntityConjunctions({
    u"or", u"And", u"&",
});

constexpr CStaticNameSet<506, 3224> kStopWords({
    u"a", u"an", u"am", u"as", u"at", u"and", u"are", u"add", u"all", u"any", u"also", u"after", u"always",
    u"anyway", u"anyways", u"again", u"about", u"above", u"along", u"around", u"almost", u"be", u"by", u"but",
    u"big", u"been", u"both", u"being", u"before", u"become", u"below", u"behind", u"beside", u"besides",
    u"because", u"can", u"com", u"come", u"came", u"could", u"do", u"did", u"does", u"doing", u"done", u"down",
    u"during", u"each", u"ever", u"even", u"else", u"edit", u"end", u"every", u"everything", u"example", u"either",
    u"few", u"from", u"for", u"far", u"further", u"go", u"get", u"got", u"gave", u"give", u"giving", u"given",
    u"goes", u"gone", u"he", u"her", u"hers", u"his", u"him", u"had", u"has", u"hold", u"herself", u"himself",
    u"having", u"hi", u"hey", u"how", u"have", u"http", u"https", u"i", u"in", u"is", u"if", u"it", u"its", u"i'm",
    u"into", u"inside", u"instead", u"just", u"like", u"lot", u"look", u"me", u"my", u"more", u"most", u"made",
    u"make", u"must", u"myself", u"many", u"no", u"nor", u"now", u"not", u"near", u"next", u"over", u"of", u"off",
    u"on", u"only", u"our", u"ours", u"ok", u"other", u"or", u"once", u"out", u"org", u"own", u"ourselves",
    u"previous", u"put", u"reply", u"replied", u"rather", u"so", u"say", u"said", u"says", u"she", u"some", u"soo",
    u"should", u"the", u"this", u"these", u"their", u"them", u"those", u"thanks", u"then", u"than", u"they",
    u"though", u"there", u"that", u"to", u"under", u"until", u"up", u"very", u"we", u"was", u"were", u"went",
    u"when", u"where", u"which", u"while", u"who", u"with", u"will", u"why", u"would", u"whom", u"what", u"www",
    u"you", u"your", u"yours", u"yet", u"yes", u"yourself", u"y", u"o", u"e", u"al", u"de", u"un", u"en", u"se",
    u"lo", u"su", u"yo", u"mi", u"te", u"el", u"es", u"ha", u"ya", u"ahora", u"aunque", u"asi", u"aqui", u"bien",
    u"cuando", u"como", u"con", u"desde", u"donde", u"despues", u"esta", u"entre", u"este", u"estoy", u"estas",
    u"estamos", u"estais", u"estan", u"estaba", u"ella", u"ellas", u"ese", u"esa", u"esto", u"estos", u"eso",
    u"entonces", u"ellos", u"eres", u"esos", u"esas", u"era", u"fui", u"fuimos", u"fue", u"hacia", u"hoy", u"han",
    u"habi", u"mucho", u"mientras", u"mas", u"menos", u"ni", u"nunca", u"nosotros", u"nuestro", u"nuestra",
    u"nuestras", u"nuestros", u"nada", u"nos", u"podemos", u"podeis", u"pueden", u"por", u"pero", u"porque",
    u"para", u"puede", u"puedo", u"que", u"quien", u"segun", u"sino", u"somos", u"suo", u"soy", u"suya", u"suyas",
    u"suyos", u"si", u"sin", u"sus", u"sombre", u"ser", u"tenes", u"tener", u"tu", u"tuya", u"tuyos", u"tuyas",
    u"tenemos", u"teneis", u"tienen", u"tan", u"tras", u"tiene", u"una", u"unas", u"unos", u"usted", u"va",
    u"vamos", u"vuestra", u"vuestros", u"vuestras", u"ai", u"au", u"ci", u"du", u"ce", u"je", u"il", u"et", u"eu",
    u"ou", u"ta", u"sa", u"alors", u"aucuns", u"aussi", u"autre", u"avant", u"avec", u"avoir", u"aura", u"afin",
    u"aie", u"ainsi", u"allaient", u"allons", u"apres", u"auquel", u"bon", u"cela", u"ces", u"ceux", u"chaque",
    u"comme", u"dans", u"des", u"dedans", u"dehors", u"depuis", u"deux", u"devrait", u"doit", u"elle", u"elles",
    u"est", u"haut", u"ici", u"ils", u"leur", u"mais", u"mes", u"mon", u"notre", u"nous", u"noveaux", u"par",
    u"peut", u"pour", u"pourquoi", u"parce", u"quand", u"quel", u"quelle", u"quelles", u"quels", u"qui", u"sans",
    u"ses", u"sien", u"son", u"sont", u"soyez", u"sur", u"tels", u"tous", u"tout", u"trop", u"tandis", u"ton",
    u"vont", u"vous", u"aber", u"als", u"auch", u"aun", u"bei", u"bis", u"bist", u"da", u"dass", u"dein", u"deine",
    u"dem", u"der", u"dessen", u"dieser", u"dieses", u"doch", u"dort", u"durch", u"ein", u"eine", u"einem",
    u"einen", u"einer", u"eines", u"er", u"euer", u"eure", u"hatte", u"hatten", u"hattest", u"hattet", u"ich",
    u"ihr", u"ihre", u"ist", u"ja", u"jener", u"jenese", u"kann", u"kannstt", u"mein", u"meine", u"mit", u"musst",
    u"nach", u"nicht", u"oder", u"seid", u"sein", u"seine", u"sich", u"sie", u"sind", u"soll", u"und", u"unser",
    u"unsere", u"vom", u"wenn", u"werde", u"werden", u"weder", u"wie", u"wieso", u"wir", u"wird", u"wirst", u"wo",
    u"zu", u"zum", u"zur", u"adesso", u"alla", u"allo", u"allora", u"altri", u"altre", u"anche", u"ancora",
    u"avere", u"aveva", u"avevano", u"ben", u"buono", u"che", u"cosa", u"cui", u"della", u"dello", u"dentro",
    u"deve", u"devo", u"fra", u"hai", u"hanno", u"ho", u"indietro", u"и", u"на", u"не", u"ни", u"об", u"но", u"он",
    u"мне", u"мои", u"они", u"оно", u"мной", u"мною", u"мой", u"мог", u"могут", u"может", u"моя", u"моё", u"мочь",
    u"над", u"нее", u"нам", u"нем", u"ними", u"_qb_crypt", u"_qb_todo_checked", u"_qb_todo_unchecked",
});

constexpr CStaticNameSet<163, 710> kCommonWords({
    u"ask", u"ate", u"ahead", u"avoid", u"begin", u"begun", u"bad", u"body", u"back", u"better", u"best",
    u"complete", u"complet", u"crazy", u"cost", u"collapse", u"copy", u"day", u"direction", u"div", u"debug",
    u"end", u"email", u"eat", u"first", u"find", u"form", u"feel", u"fast", u"front", u"follow", u"font", u"get",
    u"givin", u"give", u"greet", u"gmail", u"hand", u"hold", u"help", u"html", u"into", u"img", u"image", u"jug",
    u"jpg", u"jpeg", u"jot", u"jist", u"jar", u"know", u"look", u"little", u"like", u"long", u"large", u"most",
    u"much", u"mean", u"meant", u"move", u"make", u"meet", u"need", u"now", u"new", u"never", u"necessary",
    u"near", u"nearby", u"own", u"one", u"open", u"old", u"people", u"part", u"point", u"past", u"put", u"photo",
    u"please", u"png", u"possibl", u"pull", u"right", u"run", u"remove", u"remov", u"reply", u"read", u"take",
    u"himself", u"having", u"hi", u"hey", u"how", u"took", u"time", u"think", u"thought", u"through", u"together",
    u"tall", u"try", u"toward", u"text", u"txt", u"table", u"test", u"two", u"turn", u"turned", u"turns", u"usual",
    u"in", u"is", u"if", u"it", u"its", u"i'm", u"into", u"inside", u"under", u"using", u"watch", u"well",
    u"whether", u"want", u"work", u"year", u"daher", u"dadurch", u"darum", u"den", u"deshalb", u"hinter", u"jede",
    u"jedem", u"jeden", u"jeder", u"jedes", u"jetzt", u"machen", u"mussen", u"nachdem", u"nun", u"sich", u"sollen",
    u"sollst", u"sollt", u"soweit", u"sonst", u"sowie", u"unter", u"vor", u"wann", u"warum", u"weiter", u"weitere",
    u"wer", u"weshalb", u"wieder", u"wohin",
});

constexpr CStaticNameSet<377, 1940> kBlockedWords({
    u"adult", u"amateur", u"anal", u"anally", u"anus", u"arse", u"arsehole", u"arseholes", u"ass", u"asses",
    u"asshole", u"assholes", u"asswipe", u"autoerotic", u"bastard", u"bastards", u"bdsm", u"beastiality",
    u"bestiality", u"bimbo", u"bitch", u"bitched", u"bitches", u"bitchin", u"bitching", u"bitchy", u"blowjob",
    u"blowjobs", u"bollock", u"bollocks", u"bondage", u"boner", u"boners", u"boob", u"boobies", u"boobs", u"booty",
    u"bukkake", u"bullshit", u"bullshitter", u"bum", u"butt", u"butthole", u"buttholes", u"buttplug", u"buttocks",
    u"camgirl", u"camgirls", u"camslut", u"camwhore", u"chink", u"chinks", u"clit", u"clitoris", u"clits", u"cock",
    u"cockhead", u"cocks", u"cocksucker", u"cocksuckers", u"cocksucking", u"coon", u"coons", u"crap", u"crappy",
    u"creampie", u"cum", u"cumming", u"cums", u"cumshot", u"cumshots", u"cunnilingus", u"cunt", u"cunts", u"damn",
    u"damned", u"deepthroat", u"dick", u"dickhead", u"dickheads", u"dicks", u"dildo", u"dildos", u"dominatrix",
    u"douche", u"douchebag", u"dyke", u"dykes", u"ejaculate", u"ejaculated", u"ejaculating", u"ejaculation",
    u"erection", u"erotic", u"erotica", u"erotism", u"escort", u"escorts", u"exhibitionist", u"fag", u"faggot",
    u"faggots", u"fags", u"fap", u"fapping", u"fellatio", u"femdom", u"fetish", u"fetishes", u"fingering",
    u"fisting", u"flasher", u"fondle", u"footjob", u"fornicate", u"fornication", u"fuck", u"fucked", u"fucker",
    u"fuckers", u"fuckface", u"fuckhead", u"fuckin", u"fucking", u"fucks", u"fuckwit", u"gangbang", u"gangbanged",
    u"gangbangs", u"genital", u"genitalia", u"genitals", u"gigolo", u"goddamn", u"goddamned", u"gook", u"gooks",
    u"gspot", u"hardcore", u"handjob", u"handjobs", u"hentai", u"hoe", u"hoes", u"homo", u"homoerotic", u"hooker",
    u"hookers", u"horny", u"humping", u"incest", u"jackass", u"jackoff", u"jerkoff", u"jism", u"jiss", u"jizz",
    u"kike", u"kikes", u"kinky", u"knob", u"knobhead", u"kunt", u"labia", u"lesbo", u"lesbos", u"lingerie",
    u"lolita", u"lust", u"lusting", u"masochism", u"masochist", u"masturbate", u"masturbated", u"masturbates",
    u"masturbating", u"masturbation", u"milf", u"molest", u"molested", u"molester", u"molesting", u"motherfucker",
    u"motherfuckers", u"motherfucking", u"muff", u"naked", u"nazi", u"nazis", u"necrophilia", u"negro", u"nigga",
    u"niggas", u"nigger", u"niggers", u"nipple", u"nipples", u"nude", u"nudes", u"nudity", u"nutsack", u"nympho",
    u"nymphomaniac", u"orgasm", u"orgasms", u"orgies", u"orgy", u"paedophile", u"paedophiles", u"pecker", u"pedo",
    u"pedophile", u"pedophiles", u"pedophilia", u"penetration", u"penis", u"penises", u"perv", u"perverse",
    u"pervert", u"perverted", u"perverts", u"phallic", u"piss", u"pissed", u"pisser", u"pisses", u"pissing",
    u"playboy", u"poon", u"poontang", u"porn", u"porno", u"pornographic", u"pornography", u"porns", u"prick",
    u"pricks", u"prostitute", u"prostitutes", u"prostitution", u"pube", u"pubes", u"pubic", u"punani", u"pussies",
    u"pussy", u"queef", u"queer", u"queers", u"rape", u"raped", u"raper", u"rapes", u"raping", u"rapist", u"rapists",
    u"raunchy", u"rectum", u"retard", u"retarded", u"rimjob", u"rimming", u"sadism", u"sadist", u"sadomasochism",
    u"scat", u"schlong", u"screwing", u"scrotum", u"seduce", u"semen", u"sex", u"sexed", u"sexier", u"sexiest",
    u"sexing", u"sexting", u"sextoy", u"sexual", u"sexually", u"sexy", u"shag", u"shagging", u"shemale", u"shit",
    u"shite", u"shithead", u"shitheads", u"shits", u"shitted", u"shitter", u"shitting", u"shitty", u"skank", u"slag",
    u"slut", u"sluts", u"slutty", u"smut", u"smutty", u"sodomise", u"sodomize", u"sodomy", u"spank", u"spanked",
    u"spanking", u"sperm", u"spic", u"spics", u"spunk", u"strapon", u"stripclub", u"stripper", u"strippers",
    u"striptease", u"suck", u"sucked", u"sucker", u"sucking", u"sucks", u"swinger", u"swingers", u"testicle",
    u"testicles", u"threesome", u"tit", u"titfuck", u"tits", u"titties", u"titty", u"topless", u"tosser", u"tranny",
    u"trannies", u"transvestite", u"turd", u"twat", u"twats", u"undress", u"undressed", u"upskirt", u"vagina",
    u"vaginal", u"vaginas", u"vibrator", u"vibrators", u"voyeur", u"voyeurism", u"vulva", u"wank", u"wanked",
    u"wanker", u"wankers", u"wanking", u"webcam", u"wetback", u"whore", u"whorehouse", u"whores", u"wop", u"xrated",
    u"xxx", u"arsed", u"bellend", u"bugger", u"buggery", u"clunge", u"cuck", u"dago", u"dipshit", u"dumbass",
    u"jailbait", u"minge", u"muthafucka", u"scumbag", u"twink",
});

constexpr CStaticNameSet<40, 127> kBlockedCjkWords({
    u"色情", u"做爱", u"性交", u"操你", u"傻逼", u"妓女", u"淫荡", u"裸体", u"阴茎", u"阴道", u"强奸", u"婊子", u"鸡巴",
    u"屁眼", u"贱人", u"王八蛋", u"他妈的", u"卖淫", u"黄片", u"成人片", u"エロ", u"セックス", u"ちんこ", u"まんこ", u"売春",
    u"変態", u"痴漢", u"巨乳", u"風俗", u"アダルト", u"くそ", u"死ね", u"섹스", u"씨발", u"개새끼", u"병신", u"좆", u"보지",
    u"자지", u"야동",
});

constexpr CStaticNameSet<46, 119> kChineseStopCharacters({
    u"的", u"一", u"有", u"是", u"以", u"上", u"而", u"后", u"之", u"及", u"下", u"这", u"此", u"但", u"其", u"已", u"我", u"们",
    u"很", u"你", u"它", u"从", u"您", u"怎", u"去", u"和", u"对", u"就", u"说", u"个", u"了", u"呢", u"呃", u"嗯", u"那", u"也",
    u"哦", u"诶", u"将", u"等", u"吧", u"本", u"長", u"後", u"前", u"内",
});

constexpr CStaticNameSet<44, 87> kJapaneseParticles({
    u"い", u"う", u"お", u"き", u"く", u"こ", u"さ", u"す", u"せ", u"た", u"て", u"な", u"ふ", u"ま", u"め", u"ら", u"り", u"る",
    u"れ", u"わ", u"ゐ", u"ゑ", u"げ", u"ず", u"ど", u"ぞ", u"だ", u"べ", u"は", u"が", u"へ", u"を", u"で", u"に", u"と", u"も",
    u"や", u"ね", u"ぜ", u"の", u"か", u"から", u"まで", u"よ",
});

constexpr CStaticNameSet<44, 143> kKoreanParticles({
    u"는", u"이", u"가", u"도", u"을", u"를", u"께", u"로", u"에", u"만", u"의", u"과", u"와", u"나", u"씩", u"에게", u"에서", u"여서",
    u"이가", u"으로", u"한테", u"까지", u"같이", u"만은", u"만치", u"던지", u"세요", u"마다", u"마저", u"로는", u"로써", u"로서", u"또한", u"나마",
    u"로부터", u"에게서", u"한테서", u"서부터", u"으로서", u"으로써", u"기로서", u"은커녕", u"는커녕", u"께서는",
});

constexpr CStaticNameSet<90, 239> kCjkSingleCharacters({
    u"日", u"年", u"还", u"百", u"人", u"都", u"三", u"两", u"大", u"九", u"会", u"完", u"队", u"电", u"给", u"月", u"国", u"出",
    u"十", u"子", u"分", u"円", u"五", u"政", u"发", u"民", u"作", u"法", u"时", u"成", u"业", u"议", u"经", u"方", u"长", u"部",
    u"水", u"動", u"時", u"同", u"今", u"金", u"米", u"的", u"一", u"有", u"是", u"以", u"上", u"而", u"后", u"之", u"及", u"下",
    u"这", u"此", u"但", u"其", u"已", u"我", u"们", u"很", u"你", u"它", u"从", u"您", u"怎", u"去", u"和", u"对", u"就", u"说",
    u"个", u"了", u"呢", u"呃", u"嗯", u"那", u"中", u"也", u"哦", u"诶", u"将", u"等", u"吧", u"本", u"長", u"後", u"前", u"内",
});

}  // namespace qbnames

std::optional<MarkupElementHandler> FindMarkupElementHandler(std::u16string_view elementName)
{
    if (const auto index = qbnames::kMarkupElements.Find(elementName))
        return static_cast<MarkupElementHandler>(*index);
    return std::nullopt;
}
